// Checking the numbering of a block reply's data lines.
#include "devices/reply_line_numbers.h"

#include <cctype>
#include <map>

#include "devices/errors.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

constexpr std::size_t kMostNumberDigits = 16;

std::string_view LineText(std::string_view text) {
  const std::size_t start = text.find_last_of("\r\n");
  if (start != std::string_view::npos) text.remove_prefix(start + 1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool ReadNumber(std::string_view text, std::uint64_t& number) {
  if (text.empty() || text.size() > kMostNumberDigits) return false;
  number = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    number = number << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

// The expected number written as the board wrote the received one: as many digits, and in lower case
// when the board writes lower case.
std::string LikeText(std::uint64_t number, const std::string& model) {
  std::string text = FormatHex(number, static_cast<int>(model.size()));
  bool lower = false;
  for (const char c : model) lower = lower || (c >= 'a' && c <= 'f');
  if (lower)
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

void ReplyLineNumbers::Add(std::string_view text_before_equals, bool well_formed) {
  if (well_formed) ++well_formed_;
  if (!numbered_) return;
  const std::string_view text = LineText(text_before_equals);
  std::uint64_t number = 0;
  if (!ReadNumber(text, number)) {
    numbered_ = false;
    lines_ = {};
    return;
  }
  lines_.push_back({number, std::string(text)});
}

void ReplyLineNumbers::Check() const {
  if (!numbered_ || lines_.size() < 3) return;
  std::map<std::int64_t, std::int64_t> steps;
  for (std::size_t i = 1; i < lines_.size(); ++i) {
    const auto step = static_cast<std::int64_t>(lines_[i].number - lines_[i - 1].number);
    if (step > 0) ++steps[step];
  }
  if (steps.empty()) return;
  std::int64_t step = 0;
  std::int64_t most = 0;
  for (const auto& [advance, count] : steps)
    if (count > most) {
      step = advance;
      most = count;
    }
  for (std::size_t i = 1; i < lines_.size(); ++i) {
    const auto advance = static_cast<std::int64_t>(lines_[i].number - lines_[i - 1].number);
    if (advance == step || (i == 1 && advance > 0 && advance < step)) continue;
    const std::string expected =
        LikeText(lines_[i - 1].number + static_cast<std::uint64_t>(step), lines_[i].text);
    throw EDeviceError(std::string(Tr(kNotValidAnswer)) + "\n" +
                       TrFormat("The programmer sent the data line %s= where %s= was due: a line of its "
                                "reply was lost or repeated.",
                                {lines_[i].text, expected}));
  }
}

}  // namespace zembrix
