// The device face of the main window: the catalogue read at start-up and the "Device selection" menu
// built from it, opening a device into a frame on the "Device" tab, the port settings dialog, the
// performance counter test, and the simulator behind the port "sim". It lives as a child of the main
// window and fills the main window's hooks.
#pragma once

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <vector>

#include "devices/device_menu.h"
#include "ui/devices/simulator_sessions.h"

class QMenu;
class QAction;
class QLabel;

namespace zembrix {

class TfrmMain;
class TfrmDevice;

class DeviceWindows : public QObject {
  Q_OBJECT

 public:
  explicit DeviceWindows(TfrmMain& main);
  ~DeviceWindows() override;

  // Reads the catalogue from dirs (the standard directories when empty) and rebuilds the device menu
  // below "Device close". The problems found are shown once, in one message box; everything else loads.
  void LoadDeviceCatalogue(const std::vector<std::filesystem::path>& dirs = {});
  // What the window's start leaves until its first frame is on the screen: the standard catalogue and its
  // menu (unless a catalogue was loaded already) and the measurement of the busy-wait loop.
  void FinishStart();

  // The main window's OpenDevice: the frame of the device's family on the "Device" tab. Nothing when no
  // family answers the device's InitClass; an error when its description stopped at a bad key (the frame
  // stays with what was read) or the family could not be created.
  void OpenDevice(const QString& name);

  const LoadedCatalogue& Catalogue() const { return loaded_; }
  SimulatorSessions& Simulators() { return simulators_; }
  TfrmDevice* Frame() const;
  // Before a device opens: unsaved work in an image that the device would cut is asked about; false when
  // the user stays with what is open.
  bool ConfirmDeviceOpen(const QString& name);
  // The status bar's operation panel: the last operation's result line.
  void ShowOperationStatus(const QString& line);
  QLabel* StatusOperation = nullptr;

 private:
  void BuildMenu(QMenu* menu, const MenuEntry& entry);
  void ClearMenu();

  TfrmMain& main_;
  LoadedCatalogue loaded_;
  bool catalogue_loaded_ = false;
  SimulatorSessions simulators_;
  std::vector<QPointer<QObject>> menu_objects_;
};

// Creates the device face on the main window (once) and returns it; run while the window is created.
DeviceWindows& InstallDeviceWindows(TfrmMain& main);
// The device face of a window, or nullptr before InstallDeviceWindows.
DeviceWindows* DeviceWindowsOf(TfrmMain& main);

}  // namespace zembrix
