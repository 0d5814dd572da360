// Integer conversion of typed text: decimal with blanks and a sign, hexadecimal after an implied "$".
#include "image/integer_text.h"

#include <limits>

#include "image/conversion_errors.h"

namespace zembrix {
std::int32_t ConvertDecimal(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) throw EConvertError(text);
  // Accumulate the magnitude in 64 bits; stop as soon as it leaves the 32-bit range so long texts
  // cannot overflow the accumulator.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') throw EConvertError(text);
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kLimit) throw EConvertError(text);
  }
  if (!negative && magnitude == kLimit) throw EConvertError(text);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t ConvertHexadecimal(std::string_view digits) {
  const auto fail = [digits] { return EConvertError("$" + std::string(digits)); };
  if (digits.empty()) throw fail();
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) throw fail();
    value = value << 4 | static_cast<std::uint64_t>(digit);
    if (value > 0xFFFF'FFFFu) throw fail();
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace zembrix
