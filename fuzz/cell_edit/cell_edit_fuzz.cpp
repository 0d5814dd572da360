// Fuzzes the in-place cell edit parser and the numeric field: no crash, no byte outside the image
// touched, only the promised exceptions, and accepted numbers that agree with an independent reading.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "image/cell_text.h"
#include "image/conversion_errors.h"
#include "image/grid_layout.h"
#include "image/integer_text.h"
#include "image/numeric_field_model.h"

namespace zembrix {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string StripLeadingZeros(std::string digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An accepted hexadecimal text prints back as its own digits; a refused one is not a short hex number.
void CheckHexadecimal(std::string_view text) {
  std::string upper(text);
  bool all_hex = !upper.empty();
  for (char& c : upper) {
    all_hex = all_hex && IsHexDigit(c);
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  try {
    const std::int32_t value = ConvertHexadecimal(text);
    Check(all_hex);
    Check(FormatHex(static_cast<std::uint32_t>(value)) == StripLeadingZeros(upper));
  } catch (const EConvertError&) {
    Check(!all_hex || StripLeadingZeros(upper).size() > 8);
  }
}

// An accepted decimal text is blanks, a sign and digits whose value prints back the same.
void CheckDecimal(std::string_view text) {
  std::size_t pos = text.find_first_not_of(' ');
  try {
    const std::int32_t value = ConvertDecimal(text);
    Check(pos != std::string_view::npos);
    std::string sign;
    if (text[pos] == '-' || text[pos] == '+') sign = text[pos++] == '-' ? "-" : "";
    const std::string digits = StripLeadingZeros(std::string(text.substr(pos)));
    const std::string expected = digits == "0" ? "0" : sign + digits;
    Check(std::to_string(value) == expected);
  } catch (const EConvertError&) {
    // Refused: either not blanks, a sign and digits, or a magnitude too large for 32 bits.
    if (pos == std::string_view::npos) return;
    if (text[pos] == '-' || text[pos] == '+') ++pos;
    const std::string_view digits = text.substr(pos);
    const bool shaped = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    Check(!shaped || StripLeadingZeros(std::string(digits)).size() >= 10);
  }
}

void FuzzCellEdit(std::uint8_t selector, std::uint8_t where, std::string_view text) {
  const auto mode = static_cast<TViewMode>(selector & 3);
  const DataSize size = selector & 4 ? DataSize::dsWord : DataSize::dsByte;
  MemoryImage image;
  const GridLayout layout(1 + (where & 7));
  image.SetDataCount(1 + (where >> 3));
  image.SetDataSize(size);
  const std::int32_t count = image.DataCount();
  const std::int64_t cell = layout.CellNumber({1 + (where & 3), 1 + (where >> 2 & 7)});
  try {
    const bool applied = SetEditText(image, cell, text, mode);
    Check(applied == !text.empty());
    if (applied && cell < image.CellCount()) {
      const std::uint16_t stored = image.CellValue(cell);
      const std::string shown = FormatCell(image, cell, mode);
      // What the cell shows parses back to what it holds (the last half cell of an odd image aside).
      if (size == DataSize::dsByte || image.CellIndex(cell) + 1 < count) {
        Check(ParseCellEdit(shown, mode, size) == stored);
      }
    }
  } catch (const EConvertError&) {
    Check(mode == TViewMode::vmHEX || mode == TViewMode::vmDEC);
  } catch (const ERangeError&) {
    Check(size == DataSize::dsByte && mode != TViewMode::vmASCII);
  }
  Check(image.DataCount() == count);
}

void FuzzNumericField(std::uint8_t selector, std::uint8_t where, std::string_view text) {
  NumericFieldModel field;
  field.SetNotation(selector & 8 ? TNotation::ntDEC : TNotation::ntHEX);
  static constexpr std::int32_t kLimits[] = {65535, 16777215, 16777216, 2147483647};
  field.SetMaxValue(kLimits[selector >> 4 & 3]);
  field.SetText("");
  // Type the text key by key at positions taken from `where`; the filter must keep it convertible and
  // within the limit at every step.
  for (const char key : text) {
    const std::size_t length = field.Text().size();
    const std::size_t start = length == 0 ? 0 : where % (length + 1);
    field.TypeKey(key, start, (where >> 4) % (length - start + 1));
    if (!field.Text().empty()) {
      const std::int32_t value = field.Value();
      Check(static_cast<std::uint32_t>(value) <= static_cast<std::uint32_t>(field.MaxValue()));
    }
  }
  field.SetText(std::string(text));  // pasted: unfiltered
  try {
    const std::int32_t value = field.Value();
    field.ButtonClicked();
    Check(field.Value() == value);
  } catch (const EConvertError&) {
  }
}

}  // namespace
}  // namespace zembrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  zembrix::CheckHexadecimal(text);
  zembrix::CheckDecimal(text);
  zembrix::FuzzCellEdit(data[0], data[1], text);
  zembrix::FuzzNumericField(data[0], data[1], text);
  return 0;
}
