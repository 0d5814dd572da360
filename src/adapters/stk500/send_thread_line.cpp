// STK500 line over the transport thread.
#include "adapters/stk500/send_thread_line.h"

#include <thread>

#include "link/comm_errors.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {

namespace {

// Per byte of a block, on top of the wait for its first byte: 19200 baud moves a byte in half a
// millisecond; the rest is room for a loaded machine or a slower line.
constexpr std::uint32_t kReadMsPerByte = 10;
constexpr std::uint32_t kWriteMsPerByte = 10;
constexpr std::uint32_t kWriteMs = 1000;

}  // namespace

void SendThreadStk500Line::Write(std::span<const std::uint8_t> bytes) {
  CommTimeouts timeouts = thread_.Comm().Timeouts();
  timeouts.write_multiplier = kWriteMsPerByte;
  timeouts.write_constant = kWriteMs;
  thread_.Comm().SetCommTimeouts(timeouts);
  if (thread_.WriteBlock(bytes.size(), bytes.data()) != bytes.size())
    throw ECommError("Write to CommPort error: the port did not take the bytes", -1);
}

std::size_t SendThreadStk500Line::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  CommTimeouts timeouts = thread_.Comm().Timeouts();
  const auto ms = static_cast<std::uint32_t>(timeout.count());
  timeouts.read_interval = ms;
  timeouts.read_multiplier = kReadMsPerByte;
  timeouts.read_constant = ms;
  thread_.Comm().SetCommTimeouts(timeouts);
  return thread_.ReadBlock(buffer.size(), buffer.data());
}

void SendThreadStk500Line::Purge() {
  thread_.Purge();
}

void SendThreadStk500Line::SetResetLines(bool asserted) {
  try {
    thread_.Comm().SetDTR(asserted);
    thread_.Comm().SetRTS(asserted);
  } catch (const ECommError&) {
    // A port without modem lines (a pseudo-terminal, some adapters) cannot reset the board: the
    // synchronisation that follows finds the sketch running all the same.
  }
}

void SendThreadStk500Line::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace zembrix
