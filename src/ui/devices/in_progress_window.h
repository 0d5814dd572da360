// TfrmInProgress: the modal window that runs one device operation. Showing it starts the transport thread
// with the family's routine; it shows the operation's status text in its colour, an elapsed-time counter
// and a gauge fed by the routine's progress calls, and closes when the routine reports that it finished or
// when the user aborts (then the thread is stopped and waited for before the window goes).
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "devices/device_core.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zembrix {

class TfrmInProgress : public QDialog, public OperationObserver {
  Q_OBJECT

 public:
  TfrmInProgress(QWidget* parent, DeviceCore& device, DeviceOperation operation);
  ~TfrmInProgress() override;

  DeviceCore& Device() const { return device_; }
  int Percent() const { return percent_; }
  // After the window has closed: the family's routine ran to its end without an error (false when there
  // was no routine, it failed or it was aborted).
  bool Succeeded() const { return succeeded_.load(); }
  // After the window has closed: the text of the error that ended the routine, if one did.
  std::string FailureText() const;
  // After the window has closed: what escaped the routine, for the box the frame shows once the
  // operation's time is taken (empty when nothing did); whether the user's Abort or the port's time-out
  // ended it.
  std::string ThreadError() const;
  bool AbortedByUser() const { return aborted_by_user_; }
  bool TimedOut() const { return timed_out_; }

  // OperationObserver: the progress calls arrive on the main thread (through SyncCall); the finished
  // call arrives on the transport thread and only posts.
  void ResetProgress() override;
  void ShowProgress(int percent) override;
  void OperationFinished() override;
  bool KeepsThreadExceptions() const override { return true; }
  void ThreadException(const std::string& text) override;

  // Every 100 ms: the counter grows by 0.1 and shows with "%5.1f".
  void TimerTimer();

  QLabel* lbTimer = nullptr;
  QLabel* lbStatus = nullptr;
  QProgressBar* Gauge = nullptr;
  QPushButton* btnAbort = nullptr;
  QTimer* Timer = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing ends here: a running thread is asked to stop, woken and waited for while the
  // window keeps serving the thread's calls into the main thread.
  void done(int result) override;
  // Abort, Escape or the close box: the user's own stop.
  void reject() override;

 private:
  void StartOperation();

  DeviceCore& device_;
  int percent_ = 0;
  int ticks_ = 0;
  bool started_ = false;
  bool closing_ = false;
  // Written by the routine's thread before it ends; read after the window waited for that end.
  std::atomic<bool> succeeded_{false};
  mutable std::mutex failure_mutex_;
  std::string failure_text_;
  std::string thread_error_;
  bool aborted_by_user_ = false;
  bool timed_out_ = false;
  // Cleared when the window goes (main thread): a posted message that arrives later finds no window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zembrix
