// The progress window of a device operation.
#include "ui/devices/in_progress_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "devices/operation_checks.h"
#include "devices/operation_runner.h"
#include "devices/watched_comm.h"
#include "text/translate.h"
#include "ui/devices/main_thread_bridge.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

QString ColourName(std::uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF))
      .name();
}

QFont BigBold() {
  QFont font;
  font.setPointSize(16);
  font.setBold(true);
  return font;
}

}  // namespace

TfrmInProgress::TfrmInProgress(QWidget* parent, DeviceCore& device, DeviceOperation operation)
    : QDialog(parent), device_(device) {
  setObjectName("frmInProgress");
  setWindowTitle(tr("In progress..."));
  setModal(true);
  resize(400, 130);

  auto* timer_box = new QFrame(this);
  timer_box->setFrameShape(QFrame::StyledPanel);
  auto* timer_layout = new QHBoxLayout(timer_box);
  timer_layout->addWidget(new QLabel(tr("Timer: "), timer_box));
  lbTimer = new QLabel("0", timer_box);
  lbTimer->setObjectName("lbTimer");
  lbTimer->setFont(BigBold());
  lbTimer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  timer_layout->addWidget(lbTimer);
  timer_layout->addWidget(new QLabel(tr("s."), timer_box));
  timer_layout->addStretch();

  const OperationStatus status = StatusOf(operation);
  lbStatus = new QLabel(QString::fromUtf8(Tr(status.text)), this);
  lbStatus->setObjectName("lbStatus");
  lbStatus->setFont(BigBold());
  lbStatus->setAlignment(Qt::AlignCenter);
  lbStatus->setAutoFillBackground(true);
  lbStatus->setStyleSheet("QLabel { background-color: black; color: " + ColourName(status.colour) + "; }");

  Gauge = new QProgressBar(this);
  Gauge->setObjectName("Gauge");
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  Gauge->setTextVisible(false);
  Gauge->setStyleSheet(
      "QProgressBar { background-color: black; border: 1px solid gray; }"
      "QProgressBar::chunk { background-color: lime; }");

  btnAbort = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Abort"), this);
  btnAbort->setObjectName("btnAbort");
  connect(btnAbort, &QPushButton::clicked, this, [this] { reject(); });

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(timer_box);
  top->addWidget(lbStatus, 1);
  layout->addLayout(top);
  layout->addWidget(Gauge);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnAbort);
  buttons->addStretch();
  layout->addLayout(buttons);

  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TfrmInProgress::~TfrmInProgress() {
  // Never leave a thread that still reports to this window (a window shown without exec, or destroyed
  // before it closed).
  if (!closing_ && device_.ThreadRunning()) done(QDialog::Rejected);
  *alive_ = false;
}

void TfrmInProgress::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (started_) return;
  started_ = true;
  Timer->start();
  StartOperation();
}

void TfrmInProgress::StartOperation() {
  bool started = false;
  RunShowingErrors(this, [&] {
    // The routine as the thread's work, noting whether it came to its end.
    std::function<void()> work;
    if (device_.Routine()) {
      work = [this, routine = device_.Routine()] {
        try {
          routine();
        } catch (const EOperationRefused& refused) {
          // The user has just answered the finding's question: it needs no "Thread exception" box.
          std::lock_guard lock(failure_mutex_);
          failure_text_ = refused.what();
          return;
        } catch (const std::exception& error) {
          // Kept for the result line; the error still goes on to the "Thread exception" box.
          std::lock_guard lock(failure_mutex_);
          failure_text_ = error.what();
          throw;
        }
        succeeded_ = true;
      };
    }
    device_.StartThreadWith(std::move(work), *this);
    started = true;
  });
  // A refused start (a thread still running) ends the operation without a message.
  if (!started) QTimer::singleShot(0, this, [this] { done(QDialog::Rejected); });
  // The time-out counts from the start, as it counts from every sign of life after it.
  if (auto* watched = dynamic_cast<WatchedComm*>(device_.Comm())) watched->MarkActivity();
}

std::string TfrmInProgress::FailureText() const {
  if (timed_out_) return Tr(kProgrammerStoppedAnswering);
  std::lock_guard lock(failure_mutex_);
  return failure_text_;
}

std::string TfrmInProgress::ThreadError() const {
  std::lock_guard lock(failure_mutex_);
  return thread_error_;
}

void TfrmInProgress::ThreadException(const std::string& text) {
  std::lock_guard lock(failure_mutex_);
  thread_error_ = text;
}

void TfrmInProgress::reject() {
  aborted_by_user_ = true;
  QDialog::reject();
}

void TfrmInProgress::ResetProgress() {
  percent_ = 0;
  Gauge->setValue(0);
}

void TfrmInProgress::ShowProgress(int percent) {
  percent_ = percent;
  Gauge->setValue(percent);
}

void TfrmInProgress::OperationFinished() {
  // Transport thread: post only.
  PostToGuiThread([this, alive = alive_] {
    if (*alive) done(QDialog::Accepted);
  });
}

void TfrmInProgress::TimerTimer() {
  ++ticks_;
  lbTimer->setText(QString::asprintf("%5.1f", ticks_ / 10.0));
  // A programmer that sends nothing for the port's time-out ends the operation, as on the command line.
  auto* watched = dynamic_cast<WatchedComm*>(device_.Comm());
  if (!closing_ && watched != nullptr && watched->SilentLongerThan(watched->OperationTimeout())) {
    timed_out_ = true;
    done(QDialog::Rejected);
  }
}

void TfrmInProgress::done(int result) {
  if (closing_) return;
  closing_ = true;
  if (device_.ThreadRunning()) {
    device_.RequestStop(true);
    while (!device_.ThreadSlot().WaitUntilClear(std::chrono::milliseconds(5)))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // The thread tells this window what escaped the routine after it cleared its slot: the window waits for
  // that too, so the frame reads it and the thread never writes into a window that is gone.
  device_.WaitThreadFinished();
  Timer->stop();
  QDialog::done(result);
}

}  // namespace zembrix
