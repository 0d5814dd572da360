// The wire trace of a serial port: every byte sent and received and every line change, each with the seconds
// since the trace began, as users and developers read it when a programmer misbehaves. Lines go to a sink (a
// file, standard error, a log pane); the transport thread and the main thread may both write.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace zembrix {

class TraceLog {
 public:
  // `sink` receives whole lines, each ending in '\n'.
  explicit TraceLog(std::function<void(std::string_view)> sink);

  // "  0.001234 TX "S 3\r"": the bytes as text, with \r, \n, \t, \\, \" and \xHH for the others.
  void Sent(std::span<const std::uint8_t> bytes);
  void Received(std::span<const std::uint8_t> bytes);
  // "  0.001234 DTR 1": an output line set, or an input line seen to change.
  void Line(std::string_view name, bool on);
  // The input lines as read: only changes are written, so that a bit-banged transfer shows each edge.
  void InputLines(std::uint32_t modem_status);

  // The bytes as the trace quotes them.
  static std::string Quote(std::span<const std::uint8_t> bytes);

 private:
  void Write(std::string_view what, std::string_view detail);

  std::function<void(std::string_view)> sink_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::uint32_t last_input_ = 0;
  bool input_seen_ = false;
};

}  // namespace zembrix
