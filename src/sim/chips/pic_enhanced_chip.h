// An enhanced mid-range PIC (PIC12F1xxx/PIC16F1xxx) on the in-circuit adapter, entering programming mode
// by the low-voltage key and speaking the 6-bit command table of its memory programming document.
//
// Wiring as the adapter has it: PGC = RTS; PGD is driven by the host through DTR, inverted, and read back
// through CTS (wired-AND with the chip); MCLR is held low while the VPP line is active (the break state):
// no programming voltage is needed.
//
// Entry: with MCLR low, and no sooner than the part's entry hold time after it fell, the host clocks the
// key 4D434850h least significant bit first on falling PGC edges and then one more clock; only then are
// commands taken, with the address counter at 0. A wrong key, a clock during the hold time or LVP turned
// off in configuration word 2 leave the chip deaf until MCLR rises and falls again.
//
// Commands are 6 bits, payloads 16 (start bit, 14 data bits, stop bit), least significant bit first. The
// address counter has 15 bits plus the space bit: 0000h-7FFFh program memory, 8000h-FFFFh configuration
// space (8000h-8003h user IDs, 8005h revision on parts that keep it there, 8006h device ID, 8007h/8008h
// configuration words); it wraps within its space, and data memory is addressed by its low bits.
//
// Program memory is written through a row of write latches: Load Data fills the latch the counter's low
// bits select, Begin Internally Timed Programming programs the whole row the counter is in and empties
// the latches. In configuration space a cycle programs the one location the counter is on. Flash cells
// are only ever cleared by programming (a word written twice holds the AND of both); data EEPROM bytes
// are replaced. Bulk Erase Program Memory clears program memory when it is not protected; with the
// counter in configuration space it also clears the user IDs and both configuration words, protected or
// not, and then data memory as well if its protection was on. Bulk Erase Data Memory clears data memory
// unless it is protected. Protected memories read as 0.
//
// Every cycle is self-timed: its result lands when its time is over; commands that arrive before then
// are not carried out (a read gives 0), an externally timed cycle ended before its shortest time
// programs nothing, and MCLR rising before a cycle is over leaves its memory as it was.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/chips/icsp_frames.h"
#include "sim/chips/in_circuit_chip.h"
#include "sim/chips/pic_enhanced_parts.h"

namespace zembrix {

class PicEnhancedChip : public InCircuitChip {
 public:
  // code_words / eeprom_bytes of 0 or less (below 0 for the EEPROM) keep the part's own sizes.
  explicit PicEnhancedChip(const PicEnhancedPart& part, std::int32_t code_words = 0,
                           std::int32_t eeprom_bytes = -1);

  void OutputLinesChanged(const HostOutputLines& lines) override;
  std::uint32_t ModemStatus() const override;

  std::string PartName() const override { return std::string(part_.name); }
  void LoadState(const std::filesystem::path& file) override;
  void SaveState(const std::filesystem::path& file) const override;

  // Contents and state, for tests and tools.
  std::uint16_t CodeWord(std::int32_t address) const;
  void SetCodeWord(std::int32_t address, std::uint16_t value);
  std::uint8_t DataByte(std::int32_t address) const;
  void SetDataByte(std::int32_t address, std::uint8_t value);
  std::uint16_t IdWord(int index) const;
  // As read at 8007h + index (unimplemented bits 1).
  std::uint16_t ConfigWord(int index) const;
  void SetConfigWord(int index, std::uint16_t value);
  bool InProgrammingMode() const;
  std::uint16_t AddressCounter() const;
  // The commands received since the last ClearCommandLog (kept up to a million).
  std::vector<int> CommandLog() const;
  void ClearCommandLog();

 private:
  enum class Phase { kOff, kKey, kDeaf, kFrames };
  struct Cycle {
    std::function<void()> result;
    std::chrono::steady_clock::time_point ends{};
    bool externally_timed = false;  // lasts until End Externally Timed Programming
  };

  void FallingEdge(bool data);
  void KeyBit(bool data);
  void Execute(int command);
  void FinishLoad(std::uint16_t word);
  void StartCycle(std::int32_t us, std::function<void()> result, bool externally_timed = false);
  void Settle();
  void SettleForReading() const { const_cast<PicEnhancedChip*>(this)->Settle(); }
  std::function<void()> ProgramResult();
  std::function<void()> BulkEraseResult();
  std::function<void()> RowEraseResult();
  std::uint16_t ReadProgramSpace() const;
  std::uint16_t ConfigRead(int index) const;
  bool CodeProtected() const { return (ConfigRead(0) & kPicEnhancedCp) == 0; }
  bool DataProtected() const { return (ConfigRead(0) & kPicEnhancedCpd) == 0; }
  bool HasEeprom() const { return !eeprom_.empty(); }
  bool HostLevel() const { return !lines_.dtr; }

  PicEnhancedPart part_;
  std::vector<std::uint16_t> code_;
  std::vector<std::uint16_t> eeprom_;
  std::array<std::uint16_t, 4> ids_{0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
  std::array<std::uint16_t, 2> config_{0x3FFF, 0x3FFF};

  HostOutputLines lines_{};
  Phase phase_ = Phase::kOff;
  std::chrono::steady_clock::time_point mclr_low_at_{};
  int key_bits_ = 0;  // of the key, while MCLR is low
  std::uint32_t key_shift_ = 0;
  int command_ = 0;
  std::uint16_t pc_ = 0;
  std::vector<std::uint16_t> latches_;
  std::uint16_t data_latch_ = 0xFF;
  bool data_loaded_ = false;  // the last Load was for data memory
  IcspFrames frames_;
  bool ignoring_ = false;  // the frame being received came during a cycle
  std::vector<int> command_log_;
  std::optional<Cycle> cycle_;
};

}  // namespace zembrix
