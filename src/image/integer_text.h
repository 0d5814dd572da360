// Conversion of typed text to 32-bit integers, with the same acceptance rules and error texts in every
// field and cell that takes a number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/hex_digits.h"

namespace zembrix {

// Signed 32-bit decimal: leading blanks and one sign are accepted, then at least one digit and nothing
// else. Throws EConvertError quoting `text`.
std::int32_t ConvertDecimal(std::string_view text);

// Hexadecimal digits as typed (the conversion reads "$" followed by them): no blanks and no sign, digits
// of either case, value up to FFFFFFFF (leading zeros allowed); 80000000 and above come back negative
// (32-bit two's complement). Throws EConvertError quoting "$" + `digits`.
std::int32_t ConvertHexadecimal(std::string_view digits);

}  // namespace zembrix
