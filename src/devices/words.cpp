// Word splitting and number forms of catalogue values.
#include "devices/words.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace zembrix {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> SplitWords(std::string_view text, char delimiter) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == delimiter) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(Trim(text.substr(pos, end - pos)));
    pos = end;
  }
  return words;
}

std::vector<std::string> SplitSpaceWords(std::string_view text) {
  return SplitWords(text, ' ');
}

std::optional<std::int32_t> ParseCatalogueNumber(std::string_view word) {
  int base = 10;
  if (!word.empty() && word.front() == '$') {
    base = 16;
    word.remove_prefix(1);
  } else if (word.size() >= 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    base = 16;
    word.remove_prefix(2);
  } else if (!word.empty() && (word.front() == 'x' || word.front() == 'X')) {
    base = 16;
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  bool negative = false;
  if (base == 10 && (word.front() == '-' || word.front() == '+')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
    if (word.empty()) return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  if (ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  if (base == 16) {
    // Hexadecimal words are bit patterns: up to 32 bits, read as a signed 32-bit value.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (value > limit) return std::nullopt;
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(value))
                  : static_cast<std::int32_t>(value);
}

std::int32_t CatalogueNumberOrZero(std::string_view word) {
  return ParseCatalogueNumber(word).value_or(0);
}

bool IsIdentifier(std::string_view text) {
  if (text.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(text.front())) return false;
  for (char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

}  // namespace zembrix
