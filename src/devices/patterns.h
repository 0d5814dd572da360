// Bit patterns of parameter choices: one character per bit, most significant first, "1" and "0" set the
// bit, anything else leaves it alone. Only the last 16 characters count.
#pragma once

#include <cstdint>
#include <string_view>

namespace zembrix {

bool PatternMatches(std::uint16_t value, std::string_view pattern);
std::uint16_t PatternApply(std::uint16_t value, std::string_view pattern);
std::uint16_t PatternMask(std::uint16_t value, std::string_view pattern);

// The n lowest bits set (0 for n = 0); n above 16 (or below 0) is a range error (ERangeError).
std::uint16_t WidthMask(int n);

}  // namespace zembrix
