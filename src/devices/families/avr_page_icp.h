// Page-mode AVRs in circuit (registry name "TfrmATMEL_AVR_PAGE_ICP"): ATmega and ATtiny parts whose
// flash is written a page at a time, on the same adapter and lines as the AT90S family. The serial
// programming instruction set of the current datasheets: Programming Enable with its 0x53 echo (a RESET
// pulse before each retry), Chip Erase, Load Program Memory Page and Write Program Memory Page, Load
// Extended Address beyond 64 Kwords, EEPROM by byte or by page, the low, high and extended fuse bytes and
// the lock bits, signature and calibration bytes, and Poll RDY/BSY where the part knows it.
//
// The part's geometry and timing come from its catalogue section:
//   FlashPageWords=64        words of the flash page buffer
//   EepromPageBytes=4        bytes of the EEPROM page buffer (0 or absent: EEPROM written byte by byte)
//   PollReady=1              the part answers Poll RDY/BSY (absent or 0: the datasheet's waits)
//   WaitFlashUs, WaitEepromUs, WaitEraseUs, WaitFuseUs: the datasheet's maximum waits (microseconds)
//   Signature=1E950F         the signature Write and Erase expect (checked by the device core)
// Areas: CODE, EEPROM, LOWFUSE, HIGHFUSE, EXTFUSE, LOCKBITS (one byte each, parameters decode and encode it
// with pattern 1; bits no parameter defines are written as 1, unprogrammed) and CALIBRATION (read only).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/device_classes.h"
#include "devices/families/avr_serial_link.h"
#include "devices/families/icp_family.h"

namespace zembrix {

// The catalogue keys of the page-mode family: page sizes, whether the part answers a ready poll, and the
// datasheet waits where it does not.
extern const FamilyKey kAvrPageKeys[7];

// The figures of the last routine, for measurements and tests.
struct AvrPageRunCounts {
  std::uint64_t pages_written = 0;
  std::uint64_t pages_skipped = 0;   // flash pages all 0xFF: nothing to program
  std::uint64_t eeprom_skipped = 0;  // EEPROM pages (or bytes) all 0xFF just after the erase
  std::uint64_t polls = 0;           // Poll RDY/BSY instructions sent
  std::uint64_t waited_us = 0;       // fixed waits slept
  std::uint64_t chip_erases = 0;
};

class AvrPageIcpCore : public IcpFamilyCore {
 public:
  explicit AvrPageIcpCore(DeviceHost& host);

  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;
  std::vector<OperationFinding> FindingsBefore(DeviceOperation operation) const override;
  std::string OperationNote(DeviceOperation operation) const override;
  bool CanVerifyAfterWrite() const override { return !locked_out_; }
  void SetLinesIdle() override { link_.SetLinesIdle(); }
  IcpProtocol Protocol() const override { return IcpProtocol::kAvr; }
  IcpTarget Target() const override;

  void ReadChip() override;
  void WriteChip() override;
  void EraseChip() override;

  // The part as its catalogue section describes it.
  struct Part {
    std::int32_t page_words = 32;
    std::int32_t eeprom_page = 0;
    bool polls = false;
    std::int32_t flash_us = 4500, eeprom_us = 9000, erase_us = 9000, fuse_us = 4500;
  };
  const Part& PartData() const { return part_; }

  // With false, Poll RDY/BSY is never used (the datasheet's waits always), for comparing.
  bool UsePolling = true;

  const AvrPageRunCounts& Counts() const { return counts_; }

  static constexpr int kEnableAttempts = 4;

 private:
  void Flush() override { link_.Flush(); }
  void EnablePageProgramming();
  std::array<std::uint8_t, 3> ReadSignatureBytes();
  void ShowSignature(const std::array<std::uint8_t, 3>& signature);
  void CheckSignature(const std::array<std::uint8_t, 3>& signature, DeviceOperation operation);
  void WaitReady(std::int32_t datasheet_us);
  void Sleep(std::int64_t microseconds);
  std::uint16_t TimedTransfer(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                              TransferAnswer answer);
  void SetExtendedAddress(std::uint32_t word);
  void EraseAndWait();
  bool EepromErased();

  void ReadFlash(std::size_t row, MemoryImage& image);
  void WriteFlash(std::size_t row, const MemoryImage& image);
  void ReadEeprom(std::size_t row, MemoryImage& image);
  void WriteEeprom(std::size_t row, const MemoryImage& image);
  std::uint8_t ReadFuse(AreaKind kind);
  void ReadFuseArea(std::size_t row);
  void WriteFuseArea(std::size_t row);
  void ReadCalibration(std::size_t row);
  std::uint8_t EncodeByte(std::string_view area_type) const;
  // The clock question when next_low selects a clock source on the board other than current_low's
  // (nullopt: not known); empty when there is nothing to ask.
  std::optional<OperationFinding> ClockChangeFinding(std::optional<std::uint8_t> current_low,
                                                     std::uint8_t next_low) const;

  AvrSerialLink link_;
  Part part_;
  AvrPageRunCounts counts_;
  // The cost of one instruction on these lines: the least one took in this routine (a transfer the
  // machine interrupted takes longer, never shorter); none measured yet counts as free.
  std::optional<std::chrono::microseconds> transfer_cost_;
  std::int32_t extended_address_ = -1;
  bool erased_ = false;                 // this Write erased the chip
  bool eeprom_skipped_erased_ = false;  // and left the EEPROM's FF bytes out, the EEPROM being erased too
  bool locked_out_ = false;             // this Write programmed RSTDISBL or DWEN
  // The low fuse byte the chip had when it was last read or written in this session.
  std::optional<std::uint8_t> known_low_;
};

}  // namespace zembrix
