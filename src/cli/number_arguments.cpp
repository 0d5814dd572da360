// Parsing of numeric command-line arguments.
#include "cli/number_arguments.h"

#include <CLI/CLI.hpp>
#include <stdexcept>

#include "image/integer_text.h"

namespace zembrix {
namespace {

std::string NotAnInteger(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace

std::uint64_t ParseNumber(std::string_view text, std::uint64_t max) {
  std::string_view digits = text;
  unsigned base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  } else if (digits.size() > 1 && digits[0] == '$') {
    digits.remove_prefix(1);
    base = 16;
  }
  if (digits.empty()) throw std::invalid_argument(NotAnInteger(text));
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int value_of_c = HexDigitValue(c);
    if (value_of_c < 0 || value_of_c >= static_cast<int>(base))
      throw std::invalid_argument(NotAnInteger(text));
    const auto digit = static_cast<unsigned>(value_of_c);
    if (digit > max || value > (max - digit) / base) throw std::invalid_argument(NotAnInteger(text));
    value = value * base + digit;
  }
  return value;
}

std::uint64_t ParseNumberOption(const std::string& option, const std::string& text, std::uint64_t max) {
  try {
    return ParseNumber(text, max);
  } catch (const std::invalid_argument& e) {
    throw CLI::ValidationError(option, e.what());
  }
}

std::pair<std::uint64_t, std::uint64_t> ParseRangeOption(const std::string& option, const std::string& text,
                                                         std::uint64_t max) {
  const auto dash = text.find('-');
  if (dash == std::string::npos) throw CLI::ValidationError(option, "'" + text + "' is not BEGIN-END");
  return {ParseNumberOption(option, text.substr(0, dash), max),
          ParseNumberOption(option, text.substr(dash + 1), max)};
}

}  // namespace zembrix
