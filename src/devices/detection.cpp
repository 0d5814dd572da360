// Programmer detection: the attempt on the transport thread and the counting and retrying around it.
#include "devices/detection.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>

#include "devices/errors.h"
#include "devices/programmer_board_link.h"
#include "devices/protocol.h"
#include "link/comm_errors.h"
#include "link/port_names.h"
#include "link/send_thread.h"
#include "link/serial_port.h"
#include "text/translate.h"

namespace zembrix {

std::int64_t PauseBeforeNextAttemptMs(std::int64_t elapsed_ms) {
  if (elapsed_ms < 0) return kAttemptPeriodMs;
  return elapsed_ms >= kAttemptPeriodMs ? 0 : kAttemptPeriodMs - elapsed_ms;
}

namespace {

// The code that switches the board to the device's family; none for a device without a board.
std::string FamilyCodeOf(const DeviceCore& device) {
  return device.Board() != nullptr ? device.Board()->FamilyCode() : std::string();
}

// "Com1 (/dev/ttyS0)", "/dev/ttyUSB0", "the simulator".
std::string PortShown(const std::string& port) {
  if (port.empty()) return Tr("no port (none is chosen)");
  if (IsSimulatedPort(port)) return Tr("the simulator");
  const std::string path = PortDevicePath(port);
  return path == port ? port : port + " (" + path + ")";
}

// What the far end sent that the identification wait did not take (it never sent the prompt).
std::string UnreadAnswer(TComm& comm) {
  if (!comm.IsOpen()) return {};
  std::uint8_t bytes[256];
  try {
    const std::size_t got = comm.Device().Read(bytes);
    return std::string(reinterpret_cast<const char*>(bytes), got);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string PlainDetectionFailure(DetectionStep step, const std::string& port, int error_code,
                                  const std::string& family_code) {
  const std::string shown = PortShown(port);
  switch (step) {
    case DetectionStep::kOpen:
      switch (error_code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
          return TrFormat("%s does not exist: connect the programmer or choose another port", {shown});
        case EACCES:
        case EPERM:
          return TrFormat("no permission to open %s", {shown});
        case EBUSY:
          return TrFormat("%s is in use by another program", {shown});
        case ENOTTY:
        case EINVAL:
          return TrFormat("%s is not a serial port", {shown});
        default:
          return TrFormat("%s cannot be opened", {shown}) +
                 (error_code > 0 ? std::string(": ") + std::strerror(error_code) : std::string());
      }
    case DetectionStep::kIdentification:
      return TrFormat("no answer from the programmer on %s: check the cable, its power and the speed",
                      {shown});
    case DetectionStep::kNotProgrammer:
      return TrFormat("the device on %s answers, but it is not a Zembrix programmer", {shown});
    case DetectionStep::kFamilyCode:
      return TrFormat("the programmer on %s answered, but did not confirm the family code %s",
                      {shown, family_code});
    case DetectionStep::kDone:
      break;
  }
  return {};
}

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
  attempt_started_ = std::chrono::steady_clock::now();
}

std::int64_t ProgrammerDetection::PauseMs() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - attempt_started_);
  return PauseBeforeNextAttemptMs(elapsed.count());
}

void ProgrammerDetection::StartNextAttempt() {
  device_.WaitThreadDone();
  StartAttempt();
}

void ProgrammerDetection::DetectProgrammer() {
  TComm* comm = device_.Comm();
  bool detected = false;
  DetectionStep step = DetectionStep::kOpen;
  int error_code = 0;
  std::string foreign;
  try {
    if (comm == nullptr) throw EDeviceError(TrMark("No serial port"));
    try {
      if (!comm->IsOpen()) comm->Open();
    } catch (const ECommError& e) {
      error_code = e.ErrorCode();
      throw;
    }
    TSendThread& thread = device_.Thread();
    try {
      step = DetectionStep::kIdentification;
      thread.Purge();
      thread.SetTimeouts(100, 1, 100, 1, 100, 1);
      thread.SetEventChar('>');
      const std::string id = ExchangeIdentification(thread, std::string(1, kETX), kZembrixMark, kDontDetect);
      {
        std::lock_guard lock(mutex_);
        last_answer_ = id;
      }
      step = DetectionStep::kFamilyCode;
      const std::string command = FamilyCodeOf(device_) + kCR;
      ExchangeIdentification(thread, command, command, "Command error : " + command);
    } catch (...) {
      // A device that answers without the programmer's prompt is another device, not a silent one.
      if (step == DetectionStep::kIdentification) foreign = UnreadAnswer(*comm);
      comm->Close();
      throw;
    }
    comm->Close();
    step = DetectionStep::kDone;
    device_.SetConnected(true);
    detected = true;
  } catch (const std::exception& e) {
    const bool answered = e.what() == std::string(kDontDetect) || !foreign.empty();
    if (step == DetectionStep::kIdentification && answered) step = DetectionStep::kNotProgrammer;
    std::string plain =
        comm != nullptr ? PlainDetectionFailure(step, comm->DeviceName(), error_code, FamilyCodeOf(device_))
                        : std::string(e.what());
    std::lock_guard lock(mutex_);
    last_answer_ = step == DetectionStep::kNotProgrammer ? std::string(kDontDetect) : std::string(e.what());
    last_plain_ = std::move(plain);
  }
  if (detected) {
    std::lock_guard lock(mutex_);
    last_plain_.clear();
  }
  if (post_result_) post_result_(detected);
}

ProgrammerDetection::Next ProgrammerDetection::AttemptFailed() {
  if (stopping_) return Next::kIgnore;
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

std::string ProgrammerDetection::LastPlainText() const {
  std::lock_guard lock(mutex_);
  return last_plain_;
}

std::string WithTheWholeWait(const std::string& answer, int attempts, std::int64_t waited_ms) {
  static constexpr std::string_view kOneWait = "The programmer did not answer within ";
  const std::size_t at = answer.find(kOneWait);
  if (at == std::string::npos || attempts < 2) return answer;
  const std::size_t end = answer.find('\n', at);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(waited_ms) / 1000.0);
  return answer.substr(0, at) +
         TrFormat("The programmer did not answer in %s attempts, %s s in all.",
                  {std::to_string(attempts), seconds}) +
         (end == std::string::npos ? std::string() : answer.substr(end));
}

bool DetectProgrammerBlocking(DeviceCore& device, int max_attempts, std::string* last_answer) {
  const auto started = std::chrono::steady_clock::now();
  int attempts = 0;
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
    ++attempts;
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
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (last_answer != nullptr)
    *last_answer = WithTheWholeWait(detection.LastAnswer(), attempts, waited.count());
  return detected;
}

}  // namespace zembrix
