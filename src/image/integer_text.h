// Conversion of typed text to 32-bit integers, with the same acceptance rules and error texts in every
// field and cell that takes a number.
#pragma once

#include <cstdint>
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

// Signed 32-bit decimal: leading blanks and one sign are accepted, then at least one digit and nothing
// else. Throws EConvertError quoting `text`.
std::int32_t ConvertDecimal(std::string_view text);

// Hexadecimal digits as typed (the conversion reads "$" followed by them): no blanks and no sign, digits
// of either case, value up to FFFFFFFF (leading zeros allowed); 80000000 and above come back negative
// (32-bit two's complement). Throws EConvertError quoting "$" + `digits`.
std::int32_t ConvertHexadecimal(std::string_view digits);

// Upper-case hexadecimal of at least `width` digits, zero-padded: "%.<width>X".
std::string FormatHex(std::uint64_t value, int width = 1);

}  // namespace zembrix
