// An AVR (AT90S family) on the in-circuit adapter, speaking the serial programming instruction set.
//
// Wiring as the adapter has it: SCK = RTS, MOSI = DTR, RESET = TXD through the break state (break on pulls
// RESET low), MISO = CTS. With RESET low the chip shifts MOSI in on each rising SCK edge, most significant
// bit first, and changes MISO after each falling edge; a 32-bit frame is one instruction. While it receives
// byte n+1 of a frame it sends back byte n; during byte 4 of a read it sends the data. Until programming is
// enabled it answers and obeys only a Programming Enable received in step (0x53 during its third byte,
// except on the AT90S1200, which echoes nothing); with both lock bits programmed the signature reads 00 01
// 02; the falling edge of RESET starts a new frame. Memories: byte-mode flash (programming only clears bits;
// chip erase sets them), EEPROM with auto-erase, two lock bits (cleared only by chip erase; lock mode 2 or 3
// refuses flash and EEPROM writes), fuse bits where the part has them, and the signature. Flash and EEPROM
// writes are self-timed (4 ms, the chip erase 10 ms): instructions that arrive before the cycle has ended
// are lost, and the memories read 0xFF meanwhile.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/chips/avr_parts.h"
#include "sim/chips/avr_serial_frame.h"
#include "sim/chips/in_circuit_chip.h"

namespace zembrix {

class AvrSerialChip : public InCircuitChip {
 public:
  // flash_words / eeprom_bytes of 0 or less keep the part's own sizes.
  explicit AvrSerialChip(const AvrPart& part, std::int32_t flash_words = 0, std::int32_t eeprom_bytes = -1);

  void OutputLinesChanged(const HostOutputLines& lines) override;
  std::uint32_t ModemStatus() const override;

  std::string PartName() const override { return std::string(part_.name); }
  void LoadState(const std::filesystem::path& file) override;
  void SaveState(const std::filesystem::path& file) const override;

  // Fault switches. A chip that never enables programming neither echoes nor obeys anything; a clock slip
  // makes the chip count that many phantom SCK pulses after each RESET edge, so the host has to resync
  // with single pulses (a slip of 1 needs 31 of them: the 32nd Programming Enable is the first in step).
  void SetNeverEnables(bool never);
  void SetClockSlip(int bits);
  // Fault switch: every self-timed cycle lasts factor times its datasheet time (a slow part, or a host that
  // outruns the chip however loaded the machine is).
  void SetSlowCycles(int factor);

  // The chip's contents and state, for tests and tools.
  std::uint16_t FlashWord(std::int32_t word) const;
  void SetFlashWord(std::int32_t word, std::uint16_t value);
  std::uint8_t EepromByte(std::int32_t address) const;
  void SetEepromByte(std::int32_t address, std::uint8_t value);
  // The byte "Read Lock and Fuse Bits" gives on parts that have it.
  std::uint8_t LockAndFuseByte() const;
  void SetLockAndFuseByte(std::uint8_t value);
  void SetSignature(std::array<std::uint8_t, 3> signature);
  std::int32_t FlashWords() const;
  std::int32_t EepromBytes() const;
  bool ProgrammingEnabled() const;
  // Rising SCK edges seen while RESET was low, since construction.
  std::uint64_t ClockPulses() const;
  // The first byte of every complete instruction frame since the last ClearInstructionLog (kept up to a
  // million).
  std::vector<std::uint8_t> InstructionLog() const;
  void ClearInstructionLog();

 private:
  void RisingEdge(bool mosi);
  void FrameComplete();
  std::uint8_t OutputByte(int byte_index) const;
  void UpdateMiso();
  bool LockedAgainstWrites() const { return (lock_bits_ & 0x1) == 0; }
  void EraseChip();
  std::uint8_t ComposeLockAndFuse() const;
  // Byte 4 of a lock or fuse read instruction (0x58, 0x50) as the part gives it.
  std::uint8_t LockOrFuseRead(std::uint8_t instruction) const;
  bool Busy() const;

  AvrPart part_;
  std::vector<std::uint16_t> flash_;   // words, erased 0xFFFF
  std::vector<std::uint16_t> eeprom_;  // bytes in the low half, erased 0xFF
  std::uint8_t lock_bits_ = 0x3;       // bit 0 LB1, bit 1 LB2; 1 = unprogrammed
  std::uint8_t fuses_;                 // bits 4..0 as in the read byte
  std::array<std::uint8_t, 3> signature_;

  HostOutputLines lines_{};
  bool never_enables_ = false;
  int clock_slip_ = 0;
  bool enabled_ = false;
  AvrSerialFrame frame_;
  bool miso_ = false;
  std::uint64_t pulses_ = 0;
  std::vector<std::uint8_t> instruction_log_;
  std::chrono::steady_clock::time_point busy_until_{};
  int cycle_factor_ = 1;
};

}  // namespace zembrix
