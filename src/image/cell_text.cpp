// Cell texts: rendering by view mode and cell size through the mode's codec, header labels, and parsing
// an in-place edit.
#include "image/cell_text.h"

#include "image/conversion_errors.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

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
  return CodecOf(mode).format(value, word);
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
  const std::int64_t value = CodecOf(mode).parse(text, word);
  if (word) return WordFromSigned(static_cast<std::int32_t>(value));
  if (value < 0 || value > 0xFF) throw ERangeError();
  return static_cast<std::uint16_t>(value);
}

std::string CellTakesText(std::uint32_t address, TViewMode mode, DataSize size) {
  const ViewCodec& codec = CodecOf(mode);
  const char* takes = size == DataSize::dsWord ? codec.word_takes : codec.byte_takes;
  return TrFormat("Cell %s takes %s.", {FormatHex(address, 6), Tr(takes)});
}

bool SetEditText(MemoryImage& image, std::int64_t cell, std::string_view text, TViewMode mode) {
  const std::optional<std::uint16_t> value = ParseCellEdit(text, mode, image.GetDataSize());
  if (!value) return false;
  image.SetCellValue(cell, *value);
  return true;
}

}  // namespace zembrix
