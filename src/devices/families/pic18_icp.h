// PIC18F K-series in circuit (registry name "TfrmMICROCHIP_PIC18_ICP"): the chip's serial programming
// protocol through the in-circuit adapter, on the PIC16 family's pins (PGC, PGD, MCLR). Every exchange is
// a 4-bit command and a 16-bit payload, least significant bit first, taken by the chip on the falling
// clock edge; reads and writes go through the table pointer and the core instructions that set it up.
//
// The part's programming facts come from its catalogue section:
//   WriteBuffer=64        bytes of the write buffer one programming cycle takes (a power of two, 8 to 128)
//   KeyEntry=1            the part enters low-voltage programming by the 32-bit key with MCLR low;
//                         0: MCLR is raised to the programming voltage (the adapter's VPP) with PGC and
//                         PGD low
//   WaitProgramUs, WaitConfigUs, WaitEraseUs, WaitEepromUs, WaitDischargeUs: the document's times for
//                         programming the write buffer (PGC held high), a configuration byte (the same),
//                         the bulk erase, a data EEPROM byte, and PGC low after a programming cycle
//   Signature=5540        the device ID with its revision bits left out
// Areas: CODE (bytes from 0), EEPROM (bytes from 0), ID (200000h-200007h, the "ID" parameter's 16 hex
// digits, first location first), and one area per configuration byte whose type starts with "CONFIG" and
// whose start address is the byte's (300001h for CONFIG1H); parameters decode and encode each with
// pattern 1.
//
// A HEX file as the toolchain writes it holds all of it in one address space: its ID locations,
// configuration bytes and data EEPROM (at F00000h) are taken out of the program-memory image when it is
// loaded for this device (see DeviceCore::TakeFileSections).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/device_classes.h"
#include "devices/families/icp_family.h"

namespace zembrix {

extern const FamilyKey kPic18IcpKeys[7];

// The chip's 4-bit commands.
namespace pic18_icsp {
inline constexpr int kCoreInstruction = 0x0;
inline constexpr int kShiftOutTablat = 0x2;
inline constexpr int kTableReadPostInc = 0x9;
inline constexpr int kTableWrite = 0xC;
inline constexpr int kTableWritePostInc2 = 0xD;
inline constexpr int kTableWriteStart = 0xF;
}  // namespace pic18_icsp

class Pic18IcpCore : public IcpFamilyCore {
 public:
  explicit Pic18IcpCore(DeviceHost& host);

  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;
  void SelectRoutine(DeviceOperation operation) override;
  // Blank check reads every ticked area and compares it with an erased chip.
  bool OperationAvailable(DeviceOperation) const override { return true; }
  std::vector<OperationFinding> FindingsBefore(DeviceOperation operation) const override;
  std::vector<std::size_t> TakeFileSections(MemoryImage& code, MemoryImage& eeprom) override;

  void SetLinesIdle() override;
  IcpProtocol Protocol() const override { return IcpProtocol::kPic16; }

  void ReadChip() override;
  void WriteChip() override;
  void EraseChip() override;

 private:
  // The part as its catalogue section describes it.
  struct Part {
    std::int32_t write_buffer = 64;
    bool key_entry = true;
    std::int32_t program_us = 1000;
    std::int32_t config_us = 5000;
    std::int32_t erase_us = 15000;
    std::int32_t eeprom_us = 4000;
    std::int32_t discharge_us = 200;
  };

  // Protocol.
  void EnterProgramMode();
  void Command(int command, std::uint16_t payload);
  void Core(std::uint16_t instruction) { Command(pic18_icsp::kCoreInstruction, instruction); }
  // A read command: its answer, the byte the chip shifts out in the payload's last 8 clocks.
  std::uint8_t ReadCommand(int command);
  void SetTablePointer(std::uint32_t address);

  void Flush() override;
  void Send(const BitSequence& sequence);
  BitSequence Sequence(int bits, std::uint32_t out, std::uint32_t read) const;
  void WaitUs(std::int32_t microseconds);
  // The NOP after a start-programming write: its fourth clock is held high for `hold_us`.
  void ProgrammingNop(std::int32_t hold_us);
  void BulkErase(std::uint8_t high, std::uint8_t low);
  void CheckSignature(DeviceOperation operation);
  void SelectCodeSpace(bool configuration);
  void SelectDataSpace();
  // EEADR (and EEADRH on parts with more than 256 bytes) to a data EEPROM address.
  void SetEepromAddress(std::uint32_t address, bool high_byte);

  void ReadCode(std::size_t row, MemoryImage& image);
  void ReadEeprom(std::size_t row, MemoryImage& image);
  void ReadConfiguration(const std::vector<std::size_t>& rows);
  void ReadIds();
  void WriteCode(std::size_t row, const MemoryImage& image);
  void WriteEeprom(std::size_t row, const MemoryImage& image);
  void WriteConfiguration(const std::vector<std::size_t>& rows);
  void WriteIds();

  Part part_;
  std::vector<BitSequence> held_;
  bool blank_check_ = false;
  bool erased_ = false;  // the running Write erased the chip
};

}  // namespace zembrix
