// STK500 line over the port component.
#include "adapters/stk500/port_line.h"

#include <system_error>
#include <thread>

#include "link/comm_errors.h"
#include "link/serial_port.h"

namespace zembrix {

namespace {

// A whole command leaves within this time at any speed the sketch runs at.
constexpr int kWriteMs = 2000;

[[noreturn]] void LineFailed(const char* what, const std::system_error& error) {
  throw ECommError(std::string(what) + ": " + error.code().message(), error.code().value());
}

}  // namespace

TComm& PortStk500Line::Port() const {
  if (comm_ == nullptr || !comm_->IsOpen()) throw ECommError(kPortNotOpen, -1);
  return *comm_;
}

void PortStk500Line::Write(std::span<const std::uint8_t> bytes) {
  SerialDevice& device = Port().Device();
  try {
    while (!bytes.empty()) {
      const std::size_t n = device.Write(bytes);
      bytes = bytes.subspan(n);
      if (n == 0 && device.WaitWritable(kWriteMs, -1) != WaitResult::kReady)
        throw ECommError("Write to CommPort error: the port takes no more bytes", -1);
    }
  } catch (const std::system_error& error) {
    LineFailed("Write to CommPort error", error);
  }
}

std::size_t PortStk500Line::Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
  SerialDevice& device = Port().Device();
  std::size_t got = 0;
  try {
    while (got < buffer.size()) {
      const std::size_t n = device.Read(buffer.subspan(got));
      got += n;
      if (n == 0 && device.WaitReadable(static_cast<int>(timeout.count()), -1) != WaitResult::kReady) break;
    }
  } catch (const std::system_error& error) {
    LineFailed("ReadFile error", error);
  }
  return got;
}

void PortStk500Line::Purge() {
  try {
    Port().Device().Purge();
  } catch (const std::system_error&) {
    // Nothing queued to lose, or nothing that a purge would help with: the next answer's check decides.
  }
}

void PortStk500Line::SetResetLines(bool asserted) {
  TComm& port = Port();
  try {
    port.SetDTR(asserted);
    port.SetRTS(asserted);
  } catch (const ECommError&) {
    // A port without modem lines (a pseudo-terminal, some adapters) cannot reset the board: the
    // synchronisation that follows finds the sketch running all the same.
  }
}

void PortStk500Line::Sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace zembrix
