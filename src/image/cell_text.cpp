// Cell texts: rendering by view mode and cell size, header labels, and parsing an in-place edit.
#include "image/cell_text.h"

#include "image/conversion_errors.h"
#include "image/integer_text.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

std::string Binary(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int bit = 0; bit < digits; ++bit) {
    if (value >> bit & 1u) text[static_cast<std::size_t>(digits - 1 - bit)] = '1';
  }
  return text;
}

std::string ZeroPaddedDecimal(std::uint32_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Binary edit text: "0" doubles, "1" doubles and adds one, anything else is skipped. In 16-bit cells
// only the low 16 bits are kept after every character; 8-bit cells keep the full 32-bit value so that
// too many digits are refused by the range check rather than silently wrapped.
std::int64_t BinaryValue(std::string_view text, bool word) {
  std::uint32_t value = 0;
  bool overflowed = false;
  for (const char c : text) {
    if (c == '0' || c == '1') {
      if (!word && value > 0x7FFF'FFFFu) overflowed = true;
      value = value << 1 | static_cast<std::uint32_t>(c == '1');
    }
    if (word) value &= 0xFFFFu;
  }
  return overflowed ? std::int64_t{0x1'0000'0000} : std::int64_t{value};
}

std::uint16_t WordFromSigned(std::int32_t v) {
  // High byte is (v div 256) with truncation toward zero, low byte the low 8 bits: -1 stores 00 FF.
  const auto high = static_cast<std::uint8_t>(v / 256);
  const auto low = static_cast<std::uint8_t>(v);
  return static_cast<std::uint16_t>(high << 8 | low);
}

}  // namespace

std::string FormatCell(std::uint16_t value, TViewMode mode, DataSize size) {
  const bool word = size == DataSize::dsWord;
  if (!word) value &= 0xFF;
  switch (mode) {
    case TViewMode::vmHEX:
      return FormatHex(value, word ? 4 : 2);
    case TViewMode::vmBIN:
      return Binary(value, word ? 16 : 8);
    case TViewMode::vmDEC:
      return ZeroPaddedDecimal(value, word ? 5 : 3);
    case TViewMode::vmASCII:
      if (!word) return std::string(1, static_cast<char>(value));
      return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
  }
  return {};
}

std::string FormatCell(const MemoryImage& image, std::int64_t cell, TViewMode mode) {
  return FormatCell(image.CellValue(cell), mode, image.GetDataSize());
}

std::string ColumnHeaderText(std::int64_t col) {
  return FormatHex(static_cast<std::uint64_t>(col - 1), 2);
}

std::string RowAddressText(const MemoryImage& image, const GridLayout& layout, std::int64_t row) {
  const std::int64_t address = layout.RowAddress(image, row);
  return FormatHex(static_cast<std::uint64_t>(address), 6);
}

std::optional<std::uint16_t> ParseCellEdit(std::string_view text, TViewMode mode, DataSize size) {
  if (text.empty()) return std::nullopt;
  const bool word = size == DataSize::dsWord;
  std::int64_t value = 0;
  switch (mode) {
    case TViewMode::vmASCII: {
      const auto first = static_cast<std::uint8_t>(text[0]);
      if (!word) return first;
      const auto second = text.size() > 1 ? static_cast<std::uint8_t>(text[1]) : std::uint8_t{' '};
      return static_cast<std::uint16_t>(first << 8 | second);
    }
    case TViewMode::vmBIN:
      value = BinaryValue(text, word);
      break;
    case TViewMode::vmHEX:
      value = ConvertHexadecimal(text);
      break;
    case TViewMode::vmDEC:
      value = ConvertDecimal(text);
      break;
  }
  if (word) return WordFromSigned(static_cast<std::int32_t>(value));
  if (value < 0 || value > 0xFF) throw ERangeError();
  return static_cast<std::uint16_t>(value);
}

std::string CellTakesText(std::uint32_t address, TViewMode mode, DataSize size) {
  const bool word = size == DataSize::dsWord;
  const char* takes = "";
  switch (mode) {
    case TViewMode::vmHEX:
      takes = word ? Tr("0000 to FFFF") : Tr("00 to FF");
      break;
    case TViewMode::vmDEC:
      takes = word ? Tr("0 to 65535") : Tr("0 to 255");
      break;
    case TViewMode::vmBIN:
      takes = word ? Tr("up to 16 binary digits") : Tr("up to 8 binary digits");
      break;
    case TViewMode::vmASCII:
      takes = word ? Tr("two characters") : Tr("one character");
      break;
  }
  return TrFormat("Cell %s takes %s.", {FormatHex(address, 6), takes});
}

bool SetEditText(MemoryImage& image, std::int64_t cell, std::string_view text, TViewMode mode) {
  const std::optional<std::uint16_t> value = ParseCellEdit(text, mode, image.GetDataSize());
  if (!value) return false;
  image.SetCellValue(cell, *value);
  return true;
}

}  // namespace zembrix
