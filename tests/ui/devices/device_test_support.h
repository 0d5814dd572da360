// Shared pieces of the device window tests: a small catalogue written to a temporary directory, a main
// window that reads it with its port set to the simulator, and a poller that acts on modal windows as
// they come up (the operations block in their modal windows until those close).
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "ui/devices/device_frame.h"
#include "ui/devices/device_windows.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

namespace zembrix::test {

// Socket AVR "TestAvr" (Test > Socket), EPROM "TestEprom" (Test), in-circuit PIC "PIC16F84A_ICP" (In
// circuit), and "Orphan", whose InitClass names no family.
extern const char* const kTestCatalogue;

// Writes files (name, text) into a fresh directory.
class CatalogueDir {
 public:
  explicit CatalogueDir(const std::vector<std::pair<QString, QString>>& files);
  std::filesystem::path Path() const { return dir_.path().toStdString(); }

 private:
  QTemporaryDir dir_;
};

// A main window with its own settings, message boxes recorded, the test catalogue loaded and the port "sim".
struct DeviceWindowRig {
  DeviceWindowRig();
  explicit DeviceWindowRig(const QString& catalogue_text);
  ~DeviceWindowRig();

  DeviceWindows& Windows() { return *DeviceWindowsOf(*window); }
  TfrmDevice* Frame() { return Windows().Frame(); }
  // Opens a device through its menu entry.
  void Open(const QString& name);
  // Ticks the area rows with these captions.
  void Tick(const QStringList& captions);

  ScratchConfig config;
  MessageRecorder messages;
  std::unique_ptr<CatalogueDir> catalogue;
  std::unique_ptr<TfrmMain> window;
};

// Calls on_modal with the active modal window every few milliseconds while it lives, and on_show with
// every window as it is shown (before the window's own show handler runs). Records the object names of the
// windows shown, in order.
class ModalPoller : public QObject {
 public:
  explicit ModalPoller(std::function<void(QWidget*)> on_modal, std::function<void(QWidget*)> on_show = {});
  ~ModalPoller() override;
  QStringList seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(QWidget*)> on_modal_;
  std::function<void(QWidget*)> on_show_;
  QTimer timer_;
};

}  // namespace zembrix::test
