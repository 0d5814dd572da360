// Bit-pattern rules of parameter choices.
#include "devices/patterns.h"

#include "devices/errors.h"

namespace zembrix {
namespace {

// The bits a pattern defines and the values it gives them.
struct PatternBits {
  std::uint16_t defined = 0;
  std::uint16_t ones = 0;
};

PatternBits Decode(std::string_view pattern) {
  if (pattern.size() > 16) pattern.remove_prefix(pattern.size() - 16);
  PatternBits bits;
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto bit = static_cast<std::uint16_t>(1u << (n - 1 - i));
    if (pattern[i] == '1') {
      bits.defined |= bit;
      bits.ones |= bit;
    } else if (pattern[i] == '0') {
      bits.defined |= bit;
    }
  }
  return bits;
}

}  // namespace

bool PatternMatches(std::uint16_t value, std::string_view pattern) {
  const PatternBits bits = Decode(pattern);
  return (value & bits.defined) == bits.ones;
}

std::uint16_t PatternApply(std::uint16_t value, std::string_view pattern) {
  const PatternBits bits = Decode(pattern);
  return static_cast<std::uint16_t>((value & ~bits.defined) | bits.ones);
}

std::uint16_t PatternMask(std::uint16_t value, std::string_view pattern) {
  return static_cast<std::uint16_t>(value | Decode(pattern).defined);
}

std::uint16_t WidthMask(int n) {
  if (n < 0 || n > 16) throw ERangeError();
  return static_cast<std::uint16_t>((1u << n) - 1u);
}

}  // namespace zembrix
