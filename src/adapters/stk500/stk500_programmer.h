// A programmer that speaks STK500 version 1 (an Arduino running the ArduinoISP sketch, an STK500 or a
// clone) over a serial line: connecting (the reset through DTR and RTS, synchronisation, sign-on and
// version), the target's parameters, programming mode, serial programming instructions, addresses and
// blocks of flash and EEPROM. Every answer is checked; a programmer out of step is brought back with
// GET_SYNC and the command sent once more. Failures raise EStk500Error with a text that names the cause.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/stk500/stk500_codec.h"

namespace zembrix {

class EStk500Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the programmer needs of its port.
class Stk500Line {
 public:
  virtual ~Stk500Line() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Reads into buffer until it is full or no byte came for timeout; returns how many bytes came.
  virtual std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
  // Drops what was received and not read yet.
  virtual void Purge() = 0;
  // DTR and RTS together: on an Arduino their falling edge (the lines asserted) resets the board.
  virtual void SetResetLines(bool asserted) = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// Bytes and commands on the wire, for the figures.
struct Stk500Counts {
  std::uint64_t sent = 0, received = 0, commands = 0, resyncs = 0;
};

class Stk500Programmer {
 public:
  // port names the port in messages.
  Stk500Programmer(Stk500Line& line, std::string port);

  // Resets the board and waits for its sketch: GET_SYNC until it answers in step (up to kStartTime),
  // then sign-on and the version parameters.
  void Connect();
  bool Connected() const { return connected_; }
  // The next Connect starts from the board's reset again (after a failure, or a port that was closed).
  void Disconnect() { connected_ = false; }
  // "AVR ISP, hardware 2, firmware 1.18" (what the board said about itself).
  const std::string& Identity() const { return identity_; }

  void SetDevice(const stk500::DeviceParameters& device);
  void EnterProgMode();
  void LeaveProgMode();
  // A serial programming instruction; returns the byte the target sent during byte 4.
  std::uint8_t Universal(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4);
  void LoadAddress(std::uint16_t address);
  void ProgPage(stk500::Memory memory, std::span<const std::uint8_t> data);
  void ReadPage(stk500::Memory memory, std::span<std::uint8_t> data);

  const Stk500Counts& Counts() const { return counts_; }

  // How long a board may take from its reset to a sketch that answers (a bootloader waits about a second
  // for an upload first).
  static constexpr std::chrono::milliseconds kStartTime{4000};

 private:
  std::vector<std::uint8_t> Exchange(const stk500::Frame& frame, std::chrono::milliseconds timeout);
  // One try; false when the answer was out of step or incomplete (answer holds what came).
  bool TryExchange(const stk500::Frame& frame, std::chrono::milliseconds timeout,
                   std::vector<std::uint8_t>& answer);
  bool Resync();
  std::size_t ReadCounted(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);
  [[noreturn]] void Refused(const stk500::Frame& frame, stk500::AnswerStatus status) const;

  Stk500Line& line_;
  std::string port_;
  bool connected_ = false;
  std::string identity_;
  Stk500Counts counts_;
  // The EEPROM programs a byte at a time on the board: its answer to a block comes that much later.
  std::chrono::milliseconds eeprom_byte_time_{60};
};

}  // namespace zembrix
