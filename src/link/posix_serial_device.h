// The serial backend for real ttys (and pseudo-terminals): opens the device non-blocking and exclusively,
// runs it raw, maps the control block onto termios (any table rate through termios2 where the platform
// has it), drives the modem lines and break through ioctls, and keeps a look-ahead of received bytes so
// that a wait for the event character sees what has arrived without handing it out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/serial_device.h"

namespace zembrix {

class PosixSerialDevice final : public SerialDevice {
 public:
  // Opens and claims path (O_RDWR|O_NOCTTY|O_NONBLOCK, TIOCEXCL, flock) and sets it raw. Throws
  // std::system_error with the errno of the failing call; NotATerminal when path is no character
  // device or no terminal.
  static std::unique_ptr<PosixSerialDevice> Open(const std::string& path);
  // Adopts an fd that is already open (tests, the simulator); the device closes it.
  explicit PosixSerialDevice(int fd);
  ~PosixSerialDevice() override;
  PosixSerialDevice(const PosixSerialDevice&) = delete;
  PosixSerialDevice& operator=(const PosixSerialDevice&) = delete;

  struct NotATerminal {};

  void Configure(const LineSettings& settings) override;
  LineSettings ReadSettings() override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  std::size_t Write(std::span<const std::uint8_t> bytes) override;
  std::size_t InputQueued() override;
  WaitResult WaitReadable(int timeout_ms, int wake_fd) override;
  WaitResult WaitWritable(int timeout_ms, int wake_fd) override;
  WaitResult WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) override;
  void Purge() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void SetBreak(bool on) override;
  std::uint32_t ModemStatus() override;
  std::uint32_t TakeLineErrors() override;

  int Fd() const { return fd_; }

 private:
  // Moves what the kernel holds into the look-ahead (caller holds mutex_).
  void FillLookAhead();
  std::size_t LookAheadSize() const { return rx_.size() - rx_head_; }
  void SetModemBit(int bit, bool on);

  int fd_ = -1;
  std::mutex mutex_;
  std::vector<std::uint8_t> rx_;
  std::size_t rx_head_ = 0;
  bool strip_nulls_ = false;
  bool have_icount_ = false;
  struct Counts {
    int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
  } last_counts_;
};

// The group that owns path and the advice to join it, for a refused open ("" when unknown).
std::string AccessAdvice(const std::string& path);

// The line after a failed open's coded message that says in plain words what is wrong: "Cannot open
// /dev/ttyUSB0: no such device", "... is in use by another program", "... permission denied: join the
// group dialout ...", "... is not a serial port" (code -1), or the system's own words.
std::string PortOpenWords(const std::string& path, int code);

// The line after a transport failure's coded message (the port's call failed with errno code).
std::string PortFailureWords(int code);

}  // namespace zembrix
