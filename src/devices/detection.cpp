// Programmer detection: the attempt on the transport thread and the counting and retrying around it.
#include "devices/detection.h"

#include <condition_variable>
#include <cstdio>

#include "devices/errors.h"
#include "devices/protocol.h"
#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {

// Detection makes no progress calls; the thread reports only through post_result.
class ProgrammerDetection::Observer : public OperationObserver {};

ProgrammerDetection::ProgrammerDetection(DeviceCore& device, std::function<void(bool)> post_result)
    : device_(device), post_result_(std::move(post_result)) {}

ProgrammerDetection::~ProgrammerDetection() {
  Close();
}

void ProgrammerDetection::StartAttempt() {
  static Observer observer;
  device_.StartThreadWith([this] { DetectProgrammer(); }, observer);
  stopping_ = false;
  ++attempts_;
}

void ProgrammerDetection::DetectProgrammer() {
  TComm* comm = device_.FComm;
  bool detected = false;
  try {
    if (comm == nullptr) throw EDeviceError("No serial port");
    if (!comm->IsOpen()) comm->Open();
    TSendThread& thread = device_.Thread();
    try {
      thread.Purge();
      thread.SetTimeouts(100, 1, 100, 1, 100, 1);
      thread.SetEventChar('>');
      const std::string id = ExchangeIdentification(thread, std::string(1, kETX), kZembrixMark, kDontDetect);
      {
        std::lock_guard lock(mutex_);
        last_answer_ = id;
      }
      const std::string command = device_.FFamilyCode + kCR;
      ExchangeIdentification(thread, command, command, "Command error : " + command);
    } catch (...) {
      comm->Close();
      throw;
    }
    comm->Close();
    device_.FConnected = true;
    detected = true;
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    last_answer_ = e.what();
  }
  if (post_result_) post_result_(detected);
}

ProgrammerDetection::Next ProgrammerDetection::AttemptFailed() {
  if (stopping_) return Next::kIgnore;
  if (show_messages && message_box) message_box("Error!", LastAnswer());
  if (stopping_) return Next::kIgnore;
  device_.WaitThreadDone();
  StartAttempt();
  return Next::kNextAttempt;
}

ProgrammerDetection::Next ProgrammerDetection::AttemptSucceeded() {
  if (stopping_) return Next::kIgnore;
  if (show_messages && message_box) message_box("Answer", LastAnswer());
  return Next::kClose;
}

void ProgrammerDetection::Close() {
  if (device_.ThreadRunning()) {
    stopping_ = true;
    device_.RequestStop(false);
    device_.WaitThreadDone();
  }
}

std::string ProgrammerDetection::AttemptText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%5.0f", static_cast<double>(attempts_));
  return text;
}

std::string ProgrammerDetection::TimerText() const {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f", timer_ticks_ / 10.0);
  return text;
}

std::string ProgrammerDetection::LastAnswer() const {
  std::lock_guard lock(mutex_);
  return last_answer_;
}

bool DetectProgrammerBlocking(DeviceCore& device, int max_attempts, std::string* last_answer) {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool detected = false;
  ProgrammerDetection detection(device, [&](bool result) {
    std::lock_guard lock(mutex);
    done = true;
    detected = result;
    cv.notify_all();
  });
  for (int attempt = 0; attempt < max_attempts && !detected; ++attempt) {
    {
      std::lock_guard lock(mutex);
      done = false;
    }
    detection.StartAttempt();
    {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return done; });
    }
    device.WaitThreadDone();
  }
  if (last_answer != nullptr) *last_answer = detection.LastAnswer();
  return detected;
}

}  // namespace zembrix
