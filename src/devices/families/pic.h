// The PIC family in the programmer's socket (registry name "TfrmMICROCHIP_PIC", family code "S 2"):
// program memory (2-digit values) and data EEPROM (4-digit values) as block transfers, the configuration
// word decoded into and encoded from the parameter tree, and the four ID locations shown in and written
// from the parameter "ID". The window frame wraps this core.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/families/socket_family.h"

namespace zembrix {

// The four ID locations as written: each "%.4X" group holds one digit of id in its low four bits and ones
// in the ten bits above ("12AB" gives 3FF13FF23FFA3FFB).
std::string IdWordsLine(std::uint16_t id);
// The ID from the four locations' low bytes as received (their low four bits, first location highest).
std::uint16_t IdFromLocations(std::span<const std::uint8_t> low_bytes);
// The ID text of the parameter's first choice: one to four hex digits; anything else is an error.
std::uint16_t ParseIdText(std::string_view text);

class PicSocketCore : public SocketFamilyCore {
 public:
  explicit PicSocketCore(DeviceHost& host);

  void ReadChip() override;
  void VerifyChip() override;
  void WriteChip() override;
  void EraseChip() override;
  void BlankCheckChip() override;

  // Besides the core's checks: low-voltage programming enabled.
  std::vector<OperationFinding> FindingsBefore(DeviceOperation operation) const override;

  void ReadConfigWord(std::size_t area, std::string_view area_type);
  void ReadIdWords(std::size_t area);
  // Before Write and Erase: the device ID word (revision bits left out) must be the catalogue's Signature.
  void CheckSignature(DeviceOperation operation);
  void WriteConfigWord(std::size_t area, std::string_view area_type);
  void WriteIdWords(std::size_t area);

 private:
  static constexpr std::int64_t kBufferHighestIndex = 127;
  std::uint16_t ReadConfigValue(std::size_t area);
  std::uint16_t ReadIdValue(std::size_t area);
  void CompareConfig(std::size_t area, std::uint16_t expected, std::uint16_t mask);
  void CompareId(std::size_t area, std::string_view expected_text, std::uint16_t expected);

  // Shared by the CONFIG and ID reads of one routine.
  std::array<std::uint8_t, kBufferHighestIndex + 1> buffer_{};
};

}  // namespace zembrix
