// TfrmConnecting: the small modal window that detects the programmer before the first operation of a
// socket-family device. It runs attempts one after another, each on a fresh transport thread, counting
// attempts and seconds, until one succeeds (the window closes with OK) or the user aborts. What went wrong
// in the last attempt is shown inside the window, so that Abort is always one click away.
#pragma once

#include <QDialog>

#include <memory>

#include "devices/detection.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace zembrix {

class TfrmConnecting : public QDialog {
  Q_OBJECT

 public:
  TfrmConnecting(QWidget* parent, DeviceCore& device);
  ~TfrmConnecting() override;

  ProgrammerDetection& Detection() { return detection_; }
  void TimerTimer();

  QLabel* lbAttempt = nullptr;
  QLabel* lbTimer = nullptr;
  // The last failure: in plain words, and with "Show messages" also the message itself.
  QLabel* lbMessage = nullptr;
  QCheckBox* cbShowMsg = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Abort
  QTimer* Timer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing: a running attempt is woken and waited for; its late result is ignored.
  void done(int result) override;

 private:
  void StartAttempt();
  void AttemptEnded(bool detected);

  // Cleared when the window goes (main thread): a posted result that arrives later finds no window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ProgrammerDetection detection_;
  bool started_ = false;
  bool closing_ = false;
};

}  // namespace zembrix
