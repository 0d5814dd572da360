// A PIC16 (14-bit core) on the in-circuit adapter, speaking the serial programming (ICSP) protocol.
//
// Wiring as the adapter has it: PGC = RTS; PGD is driven by the host through DTR, inverted (DTR off lets
// the line float high), and read back through CTS; MCLR/Vpp = TXD through the break state. PGD is
// wired-AND: the host reads a 0 whenever either side pulls it low.
//
// Raising Vpp with PGC low enters programming mode with the address counter at 0. The chip takes PGD on
// each falling PGC edge: 6-bit commands least significant bit first; after a Load command a 16-bit frame
// (start bit, 14 data bits LSB first, stop bit). After a Read command it drives the 14 data bits on the
// rising edges of clocks 2 to 15 of the next 16 and leaves PGD to the host on the first and the last.
// Commands: 0 Load Configuration (address 0x2000), 2/3 Load Data for program/data memory, 4/5 Read Data,
// 6 Increment Address, 8 Begin Erase/Programming (Begin Programming only on the PIC16F7x, ended by 14),
// 9 Bulk Erase Program Memory, 11 Bulk Erase Data Memory (each carried out by the following 8), and the
// code-protect erase pair 1, 7 followed by 8, which erases everything including the configuration word.
// Configuration space: 0x2000-0x2003 ID locations, 0x2006 device ID, 0x2007 configuration word, whose
// protection bits only an erase sets back to 1. Program memory reads as 0 while code protection is on.
// Programming cycles are self-timed (4 ms a word, 1 ms on the PIC16F7x, 10 ms for an erase): commands that
// arrive before the cycle has ended are not carried out.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/chips/in_circuit_chip.h"
#include "sim/chips/pic_parts.h"

namespace zembrix {

class Pic16IcspChip : public InCircuitChip {
 public:
  // code_words / eeprom_bytes of 0 or less (below 0 for the EEPROM) keep the part's own sizes.
  explicit Pic16IcspChip(const PicPart& part, std::int32_t code_words = 0, std::int32_t eeprom_bytes = -1);

  void OutputLinesChanged(const HostOutputLines& lines) override;
  std::uint32_t ModemStatus() const override;

  std::string PartName() const override { return std::string(part_.name); }
  void LoadState(const std::filesystem::path& file) override;
  void SaveState(const std::filesystem::path& file) const override;

  // Fault switch: no chip on the adapter (nothing ever drives PGD).
  void SetAbsent(bool absent);
  // Fault switch: every self-timed cycle lasts factor times its datasheet time (a slow part, or a host that
  // outruns the chip however loaded the machine is).
  void SetSlowCycles(int factor);

  // Contents and state, for tests and tools.
  std::uint16_t CodeWord(std::int32_t address) const;
  void SetCodeWord(std::int32_t address, std::uint16_t value);
  std::uint8_t DataByte(std::int32_t address) const;
  void SetDataByte(std::int32_t address, std::uint8_t value);
  std::uint16_t IdWord(int index) const;
  void SetIdWord(int index, std::uint16_t value);
  // As read at 0x2007 (unimplemented bits 1).
  std::uint16_t ConfigWord() const;
  void SetConfigWord(std::uint16_t value);
  std::int32_t CodeWords() const;
  std::int32_t EepromBytes() const;
  bool InProgrammingMode() const;
  std::uint16_t AddressCounter() const;
  // The commands received since the last ClearCommandLog (kept up to a million).
  std::vector<int> CommandLog() const;
  void ClearCommandLog();

 private:
  enum class Phase { kOff, kCommand, kLoad, kRead };
  enum class Latch { kProgram, kData };
  enum class EraseStep { kNone, kSetup1, kSetup2, kBulkProgram, kBulkData };

  void EnterProgramming();
  void FallingEdge(bool data);
  void RisingEdge();
  void Execute(int command);
  void FinishLoad(std::uint16_t word);
  void BeginProgramming();
  std::uint16_t ReadProgramSpace() const;
  bool CodeProtected() const;
  bool DataProtected() const;
  std::uint16_t ConfigRead() const;
  bool HostLevel() const { return !lines_.dtr; }

  PicPart part_;
  std::vector<std::uint16_t> code_;
  std::vector<std::uint16_t> eeprom_;
  std::array<std::uint16_t, 4> ids_{0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
  std::uint16_t config_ = 0x3FFF;

  HostOutputLines lines_{};
  bool absent_ = false;
  Phase phase_ = Phase::kOff;
  int bits_ = 0;
  std::uint32_t shift_ = 0;
  int command_ = 0;
  std::uint16_t pc_ = 0;
  std::uint16_t latch_ = 0x3FFF;
  Latch latch_kind_ = Latch::kProgram;
  EraseStep erase_step_ = EraseStep::kNone;
  std::uint16_t read_value_ = 0;
  bool driving_ = false;
  bool drive_level_ = true;
  std::vector<int> command_log_;
  std::chrono::steady_clock::time_point busy_until_{};
  int cycle_factor_ = 1;
  bool ignoring_ = false;  // the command being received came during a programming cycle
};

}  // namespace zembrix
