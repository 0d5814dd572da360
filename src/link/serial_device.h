// The contract between the serial port component and a backend that moves bytes and lines: the real POSIX
// tty backend and the simulated one that the built-in programmer board and chip models sit behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace zembrix {

// Line settings as the port component derives them (baud rate in bit/s, the parity, stop-bit and data-bit
// codes of the device control block, and its computed flags word); the backend maps them to the nearest
// line behaviour it has.
struct LineSettings {
  std::uint32_t baud_rate = 9600;
  int parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int stop_bits = 0;  // 0: 1, 1: 1.5, 2: 2 stop bits
  int data_bits = 8;  // 4 to 8
  std::uint32_t flags = 0x0001;
  std::uint8_t xon_char = 0x11, xoff_char = 0x13, error_char = 0, eof_char = 0, evt_char = 0;
  std::uint16_t xon_lim = 1024, xoff_lim = 1024;
};

// Modem status bits, as the port component tests them.
inline constexpr std::uint32_t kModemCts = 0x10;
inline constexpr std::uint32_t kModemDsr = 0x20;
inline constexpr std::uint32_t kModemRing = 0x40;
inline constexpr std::uint32_t kModemRlsd = 0x80;

// Line error flags, reported with the communication error bit values.
inline constexpr std::uint32_t kErrRxOver = 0x0001;
inline constexpr std::uint32_t kErrOverrun = 0x0002;
inline constexpr std::uint32_t kErrRxParity = 0x0004;
inline constexpr std::uint32_t kErrFrame = 0x0008;
inline constexpr std::uint32_t kErrBreak = 0x0010;
inline constexpr std::uint32_t kErrTxFull = 0x0100;
inline constexpr std::uint32_t kErrIoe = 0x0400;

enum class WaitResult { kReady, kWoken, kTimeout };

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  // Applies line settings; throws std::system_error when the device refuses them.
  virtual void Configure(const LineSettings& settings) = 0;

  // Non-blocking transfers: hand out up to buffer.size() bytes already received / queue as many bytes as
  // the device takes now. Both return the count moved (0 when nothing could be); errors throw
  // std::system_error.
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  virtual std::size_t Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes received and not yet handed out.
  virtual std::size_t InputQueued() = 0;

  // Waits until input is queued (or, for WaitWritable, until output can be queued), until wake_fd becomes
  // readable (the caller's eventfd or pipe; the wait does not consume it), or until timeout_ms passes
  // (negative: no limit).
  virtual WaitResult WaitReadable(int timeout_ms, int wake_fd) = 0;
  virtual WaitResult WaitWritable(int timeout_ms, int wake_fd) = 0;

  // Discards both directions' queued bytes.
  virtual void Purge() = 0;

  // Output lines and the break state (TXD held at space while on).
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  virtual void SetBreak(bool on) = 0;
  // Input lines as kModem* bits.
  virtual std::uint32_t ModemStatus() = 0;
  // Line error flags (kErr*) seen since the last call, and clears them.
  virtual std::uint32_t TakeLineErrors() = 0;

  // Waits until the bytes received and not yet handed out hold value (kReady), until wake_fd becomes
  // readable (kWoken) or until timeout_ms passes (negative: no limit). The bytes stay queued. Backends
  // that keep no look-ahead of their input cannot do this and refuse.
  virtual WaitResult WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) {
    (void)value;
    (void)timeout_ms;
    (void)wake_fd;
    throw std::system_error(std::make_error_code(std::errc::not_supported));
  }
  // The settings the device runs with now, its flags word derived from its current line behaviour; what
  // the port component starts from when it opens the device.
  virtual LineSettings ReadSettings() { return LineSettings{}; }
};

}  // namespace zembrix
