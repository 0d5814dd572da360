// The rules of the numeric entry field (TComboDigEdit) without its widget: a non-negative integer shown
// in hexadecimal or decimal, a key filter that refuses keystrokes that would make the text invalid or too
// large, and conversion of the text whenever the value is read. The text is the master copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zembrix {

enum class TNotation { ntHEX, ntDEC };

class NumericFieldModel {
 public:
  static constexpr std::int32_t kDefaultMaxValue = 2147483647;

  // "%X" without leading zeros (a negative value as its 8-digit two's complement) or decimal.
  static std::string Render(std::int32_t value, TNotation notation);
  // Converts a text as the field does: decimal, or "$" + text in hexadecimal. Empty is not handled here.
  // Throws EConvertError.
  static std::int32_t Convert(std::string_view text, TNotation notation);

  TNotation Notation() const { return notation_; }
  // Shows the same value in the other base; the value never changes.
  void SetNotation(TNotation notation);

  std::int32_t MaxValue() const { return max_value_; }
  // Lowers the value to the new limit when it is above it (reading the value converts the text first).
  void SetMaxValue(std::int32_t max_value);

  // Reading the value converts the text first (Parse). Throws EConvertError; the value is then kept.
  std::int32_t Value();
  // The smaller of `value` and MaxValue (signed; no lower limit), then shown.
  void SetValue(std::int32_t value);
  // The number as last converted, without converting the text.
  std::int32_t LastValue() const { return value_; }

  const std::string& Text() const { return text_; }
  // Text that reaches the field other than by typing (a program, the clipboard): not filtered.
  void SetText(std::string text) { text_ = std::move(text); }

  // Empty text reads as 0 and becomes "0"; otherwise converts it. Throws EConvertError (value kept).
  void Parse();
  // Shows the value in the current notation.
  void Render();

  // The field's own reactions to its notifications (the owner's handlers run around them).
  void Changed(std::string text);  // text changed by any means: converts a non-empty text
  void Exited() { Parse(); }       // focus left the field
  void ButtonClicked();            // H/D button or Alt+Down: converts, then switches the notation

  // Key filter for one typed character with the selection [sel_start, sel_start + sel_length) (the caret
  // when sel_length is 0). Returns the character to insert (a lower-case hex letter comes back in upper
  // case), or nullopt when the keystroke is dropped. Characters below 32 always pass unchanged.
  std::optional<char> FilterKey(char key, std::size_t sel_start, std::size_t sel_length) const;
  // Types one character as the field would: filters it and, when it passes and is printable, puts it in
  // place of the selection. Returns whether the text changed. Control characters are left to the widget.
  bool TypeKey(char key, std::size_t sel_start, std::size_t sel_length);
  // The text with the selection replaced by `key`.
  static std::string Candidate(std::string_view text, char key, std::size_t sel_start,
                               std::size_t sel_length);

 private:
  TNotation notation_ = TNotation::ntHEX;
  std::int32_t max_value_ = kDefaultMaxValue;
  std::int32_t value_ = 0;
  std::string text_ = "0";
};

}  // namespace zembrix
