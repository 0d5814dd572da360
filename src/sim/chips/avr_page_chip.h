// A page-mode AVR (ATmega, ATtiny) on the in-circuit adapter, speaking the serial programming instruction
// set of the current datasheets.
//
// Pins as on the AT90S model: SCK = RTS, MOSI = DTR, RESET = TXD through the break state (break on pulls
// RESET low), MISO = CTS; MOSI is taken on each rising SCK edge, most significant bit first, MISO changes
// after each falling edge, and during byte n+1 of a frame the chip sends back byte n (0x53 during the third
// byte of Programming Enable), during byte 4 of a read the data. A RESET edge ends programming and starts
// an empty frame; programming must be enabled again, and a chip whose RSTDISBL or DWEN fuse is programmed
// never enables it again (its RESET pin is no longer a reset).
//
// Memories: flash written a page at a time through the page buffer (Load Program Memory Page low byte
// 0x40, high byte 0x48, Write Program Memory Page 0x4C; the buffer is empty (0xFF) again after a page
// write; programming only clears bits, the chip erase sets them); the extended address byte (0x4D) for
// parts beyond 64 Kwords; EEPROM by byte (0xC0) and, where the part has a page buffer, by page (0xC1 and
// 0xC2); three fuse bytes, the lock bits (cleared only by the chip erase), signature and calibration bytes.
// Every write is self-timed: instructions that arrive before its cycle has ended are lost; Poll RDY/BSY
// (0xF0) answers 1 meanwhile on parts that know it. SPIEN cannot be changed through this interface, and
// the chip erase leaves the fuses alone (and the EEPROM while EESAVE is programmed).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/chips/avr_page_parts.h"
#include "sim/chips/avr_serial_frame.h"
#include "sim/chips/in_circuit_chip.h"

namespace zembrix {

class AvrPageChip : public InCircuitChip {
 public:
  // flash_words / eeprom_bytes of 0 or less (-1 for the EEPROM) keep the part's own sizes.
  explicit AvrPageChip(const AvrPagePart& part, std::int32_t flash_words = 0, std::int32_t eeprom_bytes = -1);

  void OutputLinesChanged(const HostOutputLines& lines) override;
  std::uint32_t ModemStatus() const override;

  std::string PartName() const override { return std::string(part_.name); }
  void LoadState(const std::filesystem::path& file) override;
  void SaveState(const std::filesystem::path& file) const override;

  // Fault switches: a chip that never enables programming; every self-timed cycle lasting factor times
  // its datasheet time.
  void SetNeverEnables(bool never);
  void SetSlowCycles(int factor);

  // Contents and state, for tests and tools.
  std::uint16_t FlashWord(std::int32_t word) const;
  void SetFlashWord(std::int32_t word, std::uint16_t value);
  std::uint8_t EepromByte(std::int32_t address) const;
  void SetEepromByte(std::int32_t address, std::uint8_t value);
  // Fuse byte 0 low, 1 high, 2 extended.
  std::uint8_t Fuse(int byte) const;
  void SetFuse(int byte, std::uint8_t value);
  std::uint8_t LockBits() const;
  std::uint8_t Calibration(int index) const;
  void SetSignature(std::array<std::uint8_t, 3> signature);
  std::int32_t FlashWords() const;
  std::int32_t EepromBytes() const;
  bool ProgrammingEnabled() const;
  // Page writes (0x4C) and chip erases taken, since construction.
  std::uint64_t PageWrites() const;
  std::uint64_t ChipErases() const;
  // Instructions that arrived during a write cycle and were lost, since construction.
  std::uint64_t LostInstructions() const;

 private:
  void RisingEdge(bool mosi);
  void FrameComplete();
  std::uint8_t OutputByte(int byte_index) const;
  void UpdateMiso();
  bool Busy() const;
  void StartCycle(std::int32_t microseconds);
  bool LockedOut() const;
  bool FuseProgrammed(AvrFuseBit fuse) const;
  std::uint16_t ReadFlash(std::uint32_t word) const;
  void WriteFuse(int byte, std::uint8_t value);
  void EraseChip();

  AvrPagePart part_;
  std::vector<std::uint16_t> flash_;
  std::vector<std::uint8_t> eeprom_;
  std::vector<std::uint16_t> page_buffer_;
  std::vector<std::uint8_t> eeprom_buffer_;
  std::vector<bool> eeprom_loaded_;
  std::array<std::uint8_t, 3> fuses_;
  std::uint8_t lock_ = 0xFF;
  std::array<std::uint8_t, 3> signature_;
  std::uint8_t extended_address_ = 0;

  HostOutputLines lines_{};
  bool never_enables_ = false;
  bool enabled_ = false;
  AvrSerialFrame frame_;
  bool miso_ = false;
  std::chrono::steady_clock::time_point busy_until_{};
  int cycle_factor_ = 1;
  std::uint64_t page_writes_ = 0, chip_erases_ = 0, lost_ = 0;
};

}  // namespace zembrix
