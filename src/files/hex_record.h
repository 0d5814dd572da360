// One Intel HEX record: decoding and checking a line, building data and address lines, hex digits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {

// What a line of a HEX file means to the loader.
enum class HexRecordKind {
  kIgnored,      // not a record (empty, or not starting with ':'), or a start address (03, 05)
  kData,         // 00: `count` data bytes at `address`
  kEnd,          // 01: end of file; later lines are still read
  kSegmentBase,  // 02: following records are based at `base` = value x 16
  kLinearBase,   // 04: following records are based at `base` = value x 65536
};

struct HexRecord {
  HexRecordKind kind = HexRecordKind::kIgnored;
  std::uint8_t count = 0;     // data bytes of a data record
  std::uint16_t address = 0;  // the 16-bit address field
  std::uint32_t base = 0;     // the new base of a 02 or 04 record
};

// The texts of the three line errors, as the user knows them.
inline constexpr std::string_view kHexAddressError =
    TrMark("Невозможна конвертация адресной части HEX строки:\r\n");
inline constexpr std::string_view kHexDataError = TrMark("Невозможна конвертация данных HEX строки:\r\n");
inline constexpr std::string_view kHexChecksumError =
    TrMark("Несовпадение контрольной суммы в HEX строке:\r\n");

// Decodes one line (without its line end) and checks it; the data bytes of a data record go to `data`.
// `line_number` (from 1) names the line in the errors that have no fixed text. Checksum digits are compared
// by value, so lower-case digits are accepted. Raises EHexFormatError for a malformed record.
HexRecord ParseHexLine(std::string_view line, std::size_t line_number, std::array<std::uint8_t, 256>& data);

// A data record of `count` bytes of `store` from `offset`, with the 16-bit `address`, ended by CR.
std::string MakeHexDataRecord(std::size_t count, std::uint16_t address, std::size_t offset,
                              const std::uint8_t* store);

// An extended linear address record for `upper`, ended by CR LF.
std::string MakeHexAddrRecord(std::uint16_t upper);

// The end record, written last with no line end.
inline constexpr std::string_view kHexEndRecord = ":00000001FF";

// Eight hex digits (four bytes, first digit most significant) at once, in the lanes of one 64-bit word;
// false when any of them is not a hex digit. The bytes come out in text order.
inline bool DecodeEightDigits(const unsigned char* text, std::uint32_t& bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, text, 8);
  if constexpr (std::endian::native != std::endian::little) x = __builtin_bswap64(x);
  if (x & kHigh) return false;
  // For 7-bit lanes, adding 0x80 - n sets a lane's top bit exactly when the lane is at least n.
  const auto at_least = [](std::uint64_t v, unsigned n) { return (v + (0x80 - n) * kOnes) & kHigh; };
  const std::uint64_t lower = x | 0x20 * kOnes;
  const std::uint64_t digit = at_least(x, '0') & ~at_least(x, '9' + 1);
  const std::uint64_t letter = at_least(lower, 'a') & ~at_least(lower, 'f' + 1);
  if ((digit | letter) != kHigh) return false;
  // Digit value: the low nibble, plus 9 for letters (their bit 6 is set).
  const std::uint64_t nibbles = (x & 0x0F * kOnes) + ((x >> 6) & kOnes) * 9;
  // Pair the lanes (high nibble first in text order), then pack the four pair bytes together.
  std::uint64_t pairs = ((nibbles << 4) | (nibbles >> 8)) & 0x00FF00FF00FF00FFull;
  pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFull;
  pairs = (pairs | (pairs >> 16)) & 0xFFFFFFFFull;
  bytes = static_cast<std::uint32_t>(pairs);
  if constexpr (std::endian::native != std::endian::little) bytes = __builtin_bswap32(bytes);
  return true;
}

}  // namespace zembrix
