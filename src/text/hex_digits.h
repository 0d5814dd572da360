// Hexadecimal text, once for every layer: digit values, upper-case rendering ("%.<n>X") and the parsing of
// a plain run of digits. Header-only so that the link layer and the simulator can use it without taking
// on a library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrix {

// The value of one hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The same as a table by byte value, for the loops that decode whole files.
inline constexpr std::array<std::int8_t, 256> kHexDigitValue = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(HexDigitValue(static_cast<char>(c)));
  return table;
}();

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Appends `value` as upper-case hexadecimal of at least `width` digits, zero-padded: "%.<width>X".
inline void AppendHex(std::string& out, std::uint64_t value, int width = 1) {
  char buffer[16];
  int length = 0;
  do {
    buffer[length++] = kUpperHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int pad = length; pad < width; ++pad) out.push_back('0');
  while (length > 0) out.push_back(buffer[--length]);
}

inline std::string FormatHex(std::uint64_t value, int width = 1) {
  std::string text;
  AppendHex(text, value, width);
  return text;
}

// Two upper-case hex digits, high nibble first.
inline std::string ByteToHex(std::uint8_t value) {
  return {kUpperHexDigits[value >> 4], kUpperHexDigits[value & 0x0F]};
}

// The value of 1 to `max_digits` hex digits of either case and nothing else; nullopt otherwise.
inline std::optional<std::uint32_t> ParseHexDigits(std::string_view text, std::size_t max_digits = 8) {
  if (text.empty() || text.size() > max_digits || max_digits > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace zembrix
