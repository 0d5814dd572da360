// TfrmDevice: the frame an open device shows on the main window's "Device" tab: the device's name, its
// parameter tree (a view of the device's state, see parameter_tree.h), its area list with check boxes,
// and the tool bar of the operations. The frame only shows and forwards: the family core it owns reads
// the description, sizes the images, runs the routines and keeps the state.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/device_core.h"

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QTreeWidget;

namespace zembrix {

class TfrmMain;

class ParameterTree;
class TracePane;

class TfrmDevice : public QWidget {
  Q_OBJECT

 public:
  // in_circuit: the family drives the port's lines itself and offers neither Blank check nor ReInit.
  TfrmDevice(TfrmMain& main, bool in_circuit = false);
  ~TfrmDevice() override;

  // Creates the family core through the registry and reads the device's description into it and into the
  // controls. False when no family answers the device's InitClass (nothing to show). Where reading the
  // description stopped is returned in *error (the frame keeps what was read). A family that fails to
  // create (a port that cannot be opened) raises its error.
  bool CreateFrame(const DeviceCatalogue& catalogue, const std::string& name,
                   std::optional<DescriptionError>* error = nullptr);

  DeviceCore& Core() { return *core_; }
  DeviceHost& Host() { return host_; }
  TfrmMain& Main() { return *main_; }
  bool InCircuit() const { return in_circuit_; }

  // Run before each operation, ahead of the detection (the simulator is attached here for the port "sim").
  std::function<void()> BeforeOperation;

  // --- Handlers: each runs its operation through the core's pipeline (frame_operation.h: the detection
  // and progress windows, the questions as boxes); afterwards the grids and the tree show the result and a
  // verify or blank check lists its differences.
  void tbReadClick();
  void tbVerifyClick();
  void tbWriteClick();
  void tbEraseClick();
  void tbBlankCheckClick();
  void tbStopClick();  // ReInit
  // The tip of an area row: its description and a line end.
  QString lsvAreasInfoTip(int row) const;
  // The width that shows the area list, the parameters and the buttons without cutting a text.
  int PreferredWidth() const;
  // A line for the user: into the device log and the main window's status bar.
  void Report(const QString& line);
  // The box about how an operation ended: a time-out, the user's Abort, or the error that escaped it.
  void ShowOperationEnd(DeviceOperation operation, const std::string& thread_error, bool aborted,
                        bool timed_out);
  // Shows "Ask again" while a question was answered with "Do not ask again".
  void UpdateAskAgain();

  // --- Controls.
  QLabel* lblDeviceName = nullptr;
  ParameterTree* trvParameters = nullptr;
  QTreeWidget* lsvAreas = nullptr;
  QToolBar* tlbButtons = nullptr;
  QPlainTextEdit* memLog = nullptr;  // the device log: one line per finished operation
  TracePane* chkTrace = nullptr;     // the wire trace into the log
  // Shown while a question was answered with "Do not ask again": brings every such question back.
  QPushButton* btnAskAgain = nullptr;
  // "Erase before write", shown for the families whose Write erases first.
  QCheckBox* chkEraseBeforeWrite = nullptr;
  QCheckBox* chkKeepCalibration = nullptr;
  QAction* tbRead = nullptr;
  QAction* tbVerify = nullptr;
  QAction* tbWrite = nullptr;
  QAction* tbErase = nullptr;
  QAction* tbBlankCheck = nullptr;
  QAction* tbStop = nullptr;
  QCheckBox* chkVerifyAfterWrite = nullptr;  // on by default, remembered in the settings

 private:
  void BuildControls();
  void FillAreas();
  // Runs the operation through the core's pipeline, this frame showing its questions and results.
  void RunOperation(DeviceOperation operation);
  void StoreTicks();
  void ApplyHostToWindow();

  TfrmMain* main_;
  bool in_circuit_;
  // The host is declared before the core: the core borrows it and restores it as it goes.
  DeviceHost host_;
  std::unique_ptr<DeviceCore> core_;
  bool filling_ = false;
};

}  // namespace zembrix
