// Numeric field rules: rendering, conversion, clamping to MaxValue and the keystroke filter.
#include "image/numeric_field_model.h"

#include "image/integer_text.h"

namespace zembrix {

std::string NumericFieldModel::Render(std::int32_t value, TNotation notation) {
  if (notation == TNotation::ntDEC) return std::to_string(value);
  return FormatHex(static_cast<std::uint32_t>(value));
}

std::int32_t NumericFieldModel::Convert(std::string_view text, TNotation notation) {
  return notation == TNotation::ntDEC ? ConvertDecimal(text) : ConvertHexadecimal(text);
}

void NumericFieldModel::SetNotation(TNotation notation) {
  notation_ = notation;
  Render();
}

void NumericFieldModel::SetMaxValue(std::int32_t max_value) {
  max_value_ = max_value;
  if (max_value_ < Value()) SetValue(max_value_);
}

std::int32_t NumericFieldModel::Value() {
  Parse();
  return value_;
}

void NumericFieldModel::SetValue(std::int32_t value) {
  value_ = value < max_value_ ? value : max_value_;
  Render();
}

void NumericFieldModel::Parse() {
  if (text_.empty()) {
    value_ = 0;
    text_ = "0";
    return;
  }
  value_ = Convert(text_, notation_);  // on a throw value_ keeps its number
}

void NumericFieldModel::Render() {
  text_ = Render(value_, notation_);
}

void NumericFieldModel::Changed(std::string text) {
  text_ = std::move(text);
  if (!text_.empty()) Parse();
}

void NumericFieldModel::ButtonClicked() {
  Changed(text_);
  Parse();
  SetNotation(notation_ == TNotation::ntHEX ? TNotation::ntDEC : TNotation::ntHEX);
}

std::string NumericFieldModel::Candidate(std::string_view text, char key, std::size_t sel_start,
                                         std::size_t sel_length) {
  if (sel_start > text.size()) sel_start = text.size();
  if (sel_length > text.size() - sel_start) sel_length = text.size() - sel_start;
  std::string candidate(text.substr(0, sel_start));
  candidate.push_back(key);
  candidate.append(text.substr(sel_start + sel_length));
  return candidate;
}

std::optional<char> NumericFieldModel::FilterKey(char key, std::size_t sel_start,
                                                 std::size_t sel_length) const {
  if (static_cast<unsigned char>(key) < 32) return key;
  const bool digit = key >= '0' && key <= '9';
  if (notation_ == TNotation::ntDEC) {
    if (!digit) return std::nullopt;
  } else {
    if (key >= 'a' && key <= 'f') key = static_cast<char>(key - 'a' + 'A');
    if (!digit && !(key >= 'A' && key <= 'F')) return std::nullopt;
  }
  const std::string candidate = Candidate(text_, key, sel_start, sel_length);
  std::int32_t value = 0;
  try {
    value = Convert(candidate, notation_);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Unsigned, so that a hexadecimal text of 80000000 or more (negative as a 32-bit number) is too large.
  if (static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(max_value_)) return std::nullopt;
  if (candidate.size() > Render(max_value_, notation_).size()) return std::nullopt;
  return key;
}

bool NumericFieldModel::TypeKey(char key, std::size_t sel_start, std::size_t sel_length) {
  const std::optional<char> accepted = FilterKey(key, sel_start, sel_length);
  if (!accepted || static_cast<unsigned char>(*accepted) < 32) return false;
  Changed(Candidate(text_, *accepted, sel_start, sel_length));
  return true;
}

}  // namespace zembrix
