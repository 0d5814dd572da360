// AVR in circuit (registry name "TfrmATMEL_AVR_ICP"): the AVR serial programming instruction set through
// the in-circuit adapter (on the serial port by default: SCK RTS, MOSI DTR, RESET the break state inverted
// so that break on holds RESET low, MISO CTS). Every instruction is four bytes, most significant bit first;
// the chip's answer is sampled before each rising SCK edge. The window frame wraps this core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devices/families/avr_serial_link.h"
#include "devices/families/icp_family.h"
#include "text/translate.h"

namespace zembrix {

class MemoryImage;

inline constexpr const char* kAvrLockedText = TrMark(
    "The chip answers 00 01 02 instead of its signature: its lock bits are programmed, so it can "
    "neither be read nor written until it is erased. Erase it (Erase, or Write with \"Erase before "
    "write\") to clear the lock bits together with the flash and the EEPROM.");

// How one AT90S part is enabled and how long its cycles may take (the longest time its datasheet allows,
// in milliseconds).
struct AvrIcpPart {
  // Whether Programming Enable echoes 0x53 (the AT90S1200 gives no echo: it is confirmed by its
  // signature, and extra SCK pulses would only put it out of step).
  bool enable_echo;
  int byte_ms;   // a flash or EEPROM byte
  int erase_ms;  // the chip erase
  int fuse_ms;   // a lock or fuse write
};
const AvrIcpPart& AvrIcpPartFor(std::string_view device_name);

class AvrIcpCore : public IcpFamilyCore {
 public:
  explicit AvrIcpCore(DeviceHost& host);

  void SetLinesIdle() override { link_.SetLinesIdle(); }
  IcpProtocol Protocol() const override { return IcpProtocol::kAvr; }
  IcpTarget Target() const override { return AvrSerialLink::TargetOf(Areas()); }
  // The lines and instructions, for a look at the chip outside a routine.
  AvrSerialLink& Link() { return link_; }

  void EnableProgramming();

  // Areas (row: index in Areas()).
  void ReadArea(std::size_t row, MemoryImage& image, std::uint8_t instruction);
  void WriteArea(std::size_t row, MemoryImage& image, std::uint8_t instruction);
  void ReadFuseByte(std::size_t row);
  void WriteFuseByte(std::string_view area_type);
  void ReadSignature();
  // Before Write and Erase: the signature the chip answers must be the catalogue's (or let through).
  void CheckSignature(DeviceOperation operation);
  ValueAndMask BuildValueAndMask(std::string_view area_type) const;

  // LoadFromCatalogue, then the part's row.
  std::optional<DescriptionError> LoadFromCatalogue(const DeviceCatalogue& catalogue,
                                                    const std::string& name) override;

  // Routines.
  void ReadChip() override;
  void WriteChip() override;
  void EraseChip() override;

  static constexpr int kEnableAttempts = 32;

 private:
  void Flush() override { link_.Flush(); }
  // The three signature bytes, upper-case hex without spaces.
  std::string SignatureHex();
  void ShowSignature(const std::string& text);

  AvrSerialLink link_;
  const AvrIcpPart* part_ = &AvrIcpPartFor("");
  bool write_erased_ = false;  // the running Write erased the chip
};

}  // namespace zembrix
