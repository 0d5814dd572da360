// Detection of the programmer: attempts one after another, each on a fresh transport thread, until one
// finds the identification text and the echo of the family code, or the user gives up. The detection
// window shows and drives this object; the CLI runs it with a bounded number of attempts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devices/device_core.h"

namespace zembrix {

inline constexpr const char* kZembrixMark = "Zembrix";
inline constexpr const char* kDontDetect = "Don`t detect Zembrix";

// A new attempt starts no sooner than this after the previous one started: a port that fails at once (a
// missing adapter) is then tried twice a second instead of spinning a core.
inline constexpr std::int64_t kAttemptPeriodMs = 500;
// How long to wait before the next attempt when the last one took elapsed_ms.
std::int64_t PauseBeforeNextAttemptMs(std::int64_t elapsed_ms);

// Where an attempt stopped, for the plain description of what is wrong.
// kNotProgrammer: something answered, but without the identification text.
enum class DetectionStep { kOpen, kIdentification, kNotProgrammer, kFamilyCode, kDone };
// One line a user can act on: "/dev/ttyUSB0 does not exist", "no answer from the programmer on ...".
// port is the port's name as chosen ("Com1", "sim", a path); error_code the system error of a failed open.
std::string PlainDetectionFailure(DetectionStep step, const std::string& port, int error_code,
                                  const std::string& family_code);

class ProgrammerDetection {
 public:
  // post_result is called on the transport thread when an attempt has ended (true: detected); the window
  // posts it to its main thread, which then calls AttemptFailed or AttemptSucceeded.
  ProgrammerDetection(DeviceCore& device, std::function<void(bool detected)> post_result);
  ~ProgrammerDetection();
  ProgrammerDetection(const ProgrammerDetection&) = delete;
  ProgrammerDetection& operator=(const ProgrammerDetection&) = delete;

  // Main thread. Starts one attempt on a fresh thread (silent abort while a thread is still set) and counts
  // it.
  void StartAttempt();
  // The posted results. Each returns what the window does next.
  enum class Next { kIgnore, kNextAttempt, kClose };
  // Failure: when not stopping, the window shows LastAnswer and LastPlainText in itself (never a box, so
  // that Abort stays within reach) and calls StartNextAttempt after PauseMs.
  Next AttemptFailed();
  // Milliseconds to wait before the next attempt, counted from the last attempt's start.
  std::int64_t PauseMs() const;
  // Starts the next attempt once the previous thread has ended.
  void StartNextAttempt();
  // Success: the "Answer" box (if messages are shown); the window closes with OK.
  Next AttemptSucceeded();
  // The window closes: a running attempt is woken (not terminated) and waited for; its late result is
  // ignored.
  void Close();
  // The 100 ms timer.
  void Tick() { timer_ticks_ += 1; }

  // The counters as shown: "%5.0f" and "%5.1f".
  std::string AttemptText() const;
  std::string TimerText() const;
  bool Stopping() const { return stopping_; }
  std::string LastAnswer() const;
  // What the last failure means, in plain words (empty after a success).
  std::string LastPlainText() const;

  bool show_messages = false;  // "Show messages"
  // Shows the "Answer" box (caption, text) after a success and returns when dismissed; may be empty.
  std::function<void(const std::string& caption, const std::string& text)> message_box;

  // The attempt itself (runs on the transport thread): open if needed, ETX, "Zembrix", family code, echo.
  void DetectProgrammer();

 private:
  class Observer;
  DeviceCore& device_;
  std::function<void(bool)> post_result_;
  int attempts_ = 0;
  int timer_ticks_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::string last_answer_;
  std::string last_plain_;
  std::chrono::steady_clock::time_point attempt_started_{};
};

// A failed attempt's text names the wait of that attempt; after several, it says how long they took in all.
std::string WithTheWholeWait(const std::string& answer, int attempts, std::int64_t waited_ms);

// The CLI's detection: up to max_attempts attempts, one after another; true once one succeeded (Connected()
// is then set). last_answer receives the identification text or the last failure's message.
bool DetectProgrammerBlocking(DeviceCore& device, int max_attempts, std::string* last_answer = nullptr);

}  // namespace zembrix
