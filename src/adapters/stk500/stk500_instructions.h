// AVR serial programming instructions carried by an STK500 version 1 programmer. The families speak in
// four-byte instructions and hand over whole batches (a block of reads, a page of loads and its write);
// the programmer has native messages for the common batches and runs the rest one instruction at a time:
//
//   Programming Enable (AC 53 ..)        SET_DEVICE and SET_DEVICE_EXT once, then ENTER_PROGMODE
//   a run of Read Program Memory         LOAD_ADDRESS and READ_PAGE 'F', up to 256 bytes at a time
//   (20 / 28) or Read EEPROM (A0)        (READ_PAGE 'E')
//   Load Program Memory Page (40 / 48)   LOAD_ADDRESS and PROG_PAGE 'F' (page-mode parts only: on the
//   ... then Write Page (4C)             AT90S 40 and 48 are byte writes the family times itself)
//   anything else                        UNIVERSAL
//
// An answer is what the chip sends back during the instruction while in step: the echo of bytes 1 and 2
// during bytes 2 and 3 (0x53 during byte 3 of Programming Enable) and the data during byte 4. Leaving
// programming mode releases the target's RESET, so the chip runs again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "adapters/stk500/stk500_programmer.h"

namespace zembrix {

using Stk500Instruction = std::array<std::uint8_t, 4>;

class Stk500InstructionRunner {
 public:
  Stk500InstructionRunner(Stk500Programmer& programmer, const stk500::DeviceParameters& device);

  // answers[i]: the four answer bytes of in[i], byte 1 in bits 31..24.
  void Run(std::span<const Stk500Instruction> in, std::span<std::uint32_t> answers);
  // Leaves programming mode when in it.
  void Leave();
  bool InProgMode() const { return in_prog_mode_; }

 private:
  // Each handles the batch from `at` when it can and returns how many instructions it took (0: not its).
  std::size_t Enable(std::span<const Stk500Instruction> in, std::size_t at, std::span<std::uint32_t> answers);
  std::size_t ReadRun(std::span<const Stk500Instruction> in, std::size_t at,
                      std::span<std::uint32_t> answers);
  std::size_t PageWrite(std::span<const Stk500Instruction> in, std::size_t at,
                        std::span<std::uint32_t> answers);
  void CheckTarget();

  Stk500Programmer& programmer_;
  stk500::DeviceParameters device_;
  bool in_prog_mode_ = false;
  // The extended address byte (4D) last sent: LOAD_ADDRESS reaches 64 Kwords only, beyond that the reads
  // and writes go as UNIVERSAL.
  std::uint8_t extended_ = 0;
};

// The echo a chip in step sends during bytes 2 and 3, with data as byte 4.
std::uint32_t Stk500Answer(const Stk500Instruction& instruction, std::uint8_t data);

}  // namespace zembrix
