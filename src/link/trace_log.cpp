// Formatting of the wire trace.
#include "link/trace_log.h"

#include <cstdio>
#include <utility>

#include "link/serial_device.h"
#include "text/hex_digits.h"

namespace zembrix {

TraceLog::TraceLog(std::function<void(std::string_view)> sink)
    : sink_(std::move(sink)), start_(std::chrono::steady_clock::now()) {}

std::string TraceLog::Quote(std::span<const std::uint8_t> bytes) {
  std::string text = "\"";
  for (const std::uint8_t b : bytes) {
    switch (b) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '"':
        text += "\\\"";
        break;
      default:
        if (b >= 0x20 && b < 0x7F) {
          text += static_cast<char>(b);
        } else {
          text += "\\x";
          AppendHex(text, b, 2);
        }
    }
  }
  return text + '"';
}

void TraceLog::Sent(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) Write("TX", Quote(bytes));
}

void TraceLog::Received(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) Write("RX", Quote(bytes));
}

void TraceLog::Line(std::string_view name, bool on) {
  Write(name, on ? "1" : "0");
}

void TraceLog::InputLines(std::uint32_t modem_status) {
  static constexpr std::pair<std::uint32_t, std::string_view> kLines[] = {
      {kModemCts, "CTS"}, {kModemDsr, "DSR"}, {kModemRing, "RI"}, {kModemRlsd, "CD"}};
  std::uint32_t changed;
  {
    const std::lock_guard lock(mutex_);
    changed = input_seen_ ? modem_status ^ last_input_ : 0xFFFFFFFFu;
    last_input_ = modem_status;
    input_seen_ = true;
  }
  for (const auto& [bit, name] : kLines)
    if (changed & bit) Line(name, (modem_status & bit) != 0);
}

void TraceLog::Write(std::string_view what, std::string_view detail) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%11.6f ", seconds);
  std::string line = stamp;
  line += what;
  line += ' ';
  line += detail;
  line += '\n';
  const std::lock_guard lock(mutex_);
  sink_(line);
}

}  // namespace zembrix
