// A PIC16 (14-bit core) on the in-circuit adapter, speaking the serial programming (ICSP) protocol of its
// own command table (see PicCommandSet).
//
// Wiring as the adapter has it: PGC = RTS; PGD is driven by the host through DTR, inverted (DTR off lets
// the line float high), and read back through CTS; MCLR/Vpp = TXD through the break state. PGD is
// wired-AND: the host reads a 0 whenever either side pulls it low.
//
// Raising Vpp with PGC low enters programming mode with the address counter at 0. The chip takes PGD on
// each falling PGC edge: 6-bit commands least significant bit first; after a Load command a 16-bit frame
// (start bit, 14 data bits LSB first, stop bit). After a Read command it drives the 14 data bits on the
// rising edges of clocks 2 to 15 of the next 16 and leaves PGD to the host on the first and the last.
// Configuration space: 0x2000-0x2003 ID locations, 0x2006 device ID, 0x2007 configuration word, whose
// protection bits only an erase sets back to 1. Program memory reads as 0 while code protection is on.
//
// Every programming and erase cycle is self-timed: its result lands when its time is over. A command that
// arrives before then is not carried out (a read gives 3FFF), a programming-only cycle ended early by its
// End Programming programs nothing, and dropping Vpp before a cycle is over leaves its memory as it was.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/chips/icsp_frames.h"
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
  enum class Phase { kOff, kFrames };
  enum class EraseStep { kNone, kSetup1, kSetup2, kBulkProgram, kBulkData };
  // What a running cycle will have done once its time is over.
  struct Cycle {
    std::function<void()> result;
    std::chrono::steady_clock::time_point ends{};
    bool needs_end = false;  // programming-only: lasts until End Programming
  };

  void EnterProgramming();
  void FallingEdge(bool data);
  void Execute(int command);
  void ExecuteWhileBusy(int command);
  void FinishLoad(std::uint16_t word);
  // Starts a cycle of `us` microseconds whose result is `result`.
  void StartCycle(std::int32_t us, std::function<void()> result, bool needs_end = false);
  // Lands the running cycle's result once its time is over.
  void Settle();
  // The same for the accessors: what the chip holds once a cycle's time is over does not wait for the
  // next line change. (The chip objects are never const themselves.)
  void SettleForReading() const { const_cast<Pic16IcspChip*>(this)->Settle(); }
  bool Busy() const;
  void BeginEraseProgramming();
  void BeginProgrammingOnly();
  void EndProgramming();
  std::function<void()> ProgramResult(bool erase_first);
  std::function<void()> EraseResult(EraseStep step);
  void EraseCode();
  void EraseConfiguration();
  std::uint16_t ReadProgramSpace() const;
  bool CodeProtected() const;
  bool DataProtected() const;
  std::uint16_t ConfigRead() const;
  bool HostLevel() const { return !lines_.dtr; }
  bool Knows(int command) const;
  bool HasLatchRow() const { return part_.latch_words > 1; }

  PicPart part_;
  std::vector<std::uint16_t> code_;
  std::vector<std::uint16_t> eeprom_;
  std::array<std::uint16_t, 4> ids_{0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
  std::uint16_t config_ = 0x3FFF;

  HostOutputLines lines_{};
  bool absent_ = false;
  Phase phase_ = Phase::kOff;
  IcspFrames frames_;
  int command_ = 0;
  std::uint16_t pc_ = 0;
  // The program-memory write latches (one row), the data latch and the configuration-space latch.
  std::vector<std::uint16_t> latches_;
  std::uint16_t data_latch_ = 0xFF;
  std::uint16_t config_latch_ = 0x3FFF;
  bool data_loaded_ = false;  // the last Load was for data memory
  EraseStep erase_step_ = EraseStep::kNone;
  std::vector<int> command_log_;
  std::optional<Cycle> cycle_;
  int cycle_factor_ = 1;
  bool ignoring_ = false;  // the command being received came during a programming cycle
};

}  // namespace zembrix
