// The four view modes' codecs: hexadecimal, binary, decimal and character cells.
#include "image/view_codecs.h"

#include <algorithm>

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

// A character cell takes the first typed character; a 16-bit one two, high byte first, a missing second
// one a space.
std::int64_t CharacterValue(std::string_view text, bool word) {
  const auto first = static_cast<std::uint8_t>(text[0]);
  if (!word) return first;
  const auto second = text.size() > 1 ? static_cast<std::uint8_t>(text[1]) : std::uint8_t{' '};
  return first << 8 | second;
}

// One piece per byte from `table`, high byte first.
template <PieceTable kTable>
CellPieces BytePieces(std::uint16_t value, bool word) {
  const auto low = static_cast<std::uint16_t>(value & 0xFF);
  if (!word) return {{{{kTable, low}}}, 1};
  return {{{{kTable, static_cast<std::uint16_t>(value >> 8)}, {kTable, low}}}, 2};
}

// A decimal word is its thousands and the rest; a byte is three digits.
CellPieces DecimalPieces(std::uint16_t value, bool word) {
  if (!word) return {{{{PieceTable::kDec3, value}}}, 1};
  return {{{{PieceTable::kDec2, static_cast<std::uint16_t>(value / 1000)},
            {PieceTable::kDec3, static_cast<std::uint16_t>(value % 1000)}}},
          2};
}

const ViewCodec kCodecs[] = {
    {TViewMode::vmBIN, "BIN", "vmBIN",
     [](std::uint16_t value, bool word) { return Binary(value, word ? 16 : 8); }, BinaryValue, 8, 16,
     CellGlyphs::kBinaryDigits, TrMark("up to 8 binary digits"), TrMark("up to 16 binary digits"),
     BytePieces<PieceTable::kBin8>},
    {TViewMode::vmHEX, "HEX", "vmHEX",
     [](std::uint16_t value, bool word) { return FormatHex(value, word ? 4 : 2); },
     [](std::string_view text, bool) -> std::int64_t { return ConvertHexadecimal(text); }, 2, 4,
     CellGlyphs::kDigits, TrMark("00 to FF"), TrMark("0000 to FFFF"), BytePieces<PieceTable::kHex2>},
    {TViewMode::vmDEC, "DEC", "vmDEC",
     [](std::uint16_t value, bool word) { return ZeroPaddedDecimal(value, word ? 5 : 3); },
     [](std::string_view text, bool) -> std::int64_t { return ConvertDecimal(text); }, 3, 5,
     CellGlyphs::kDigits, TrMark("0 to 255"), TrMark("0 to 65535"), DecimalPieces},
    {TViewMode::vmASCII, "ASCII", "vmASCII",
     [](std::uint16_t value, bool word) {
       if (!word) return std::string(1, static_cast<char>(value));
       return std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
     },
     CharacterValue, 1, 2, CellGlyphs::kAnyCharacter, TrMark("one character"), TrMark("two characters"),
     BytePieces<PieceTable::kChar>},
};

}  // namespace

std::span<const ViewCodec> ViewCodecs() {
  return kCodecs;
}

const ViewCodec& CodecOf(TViewMode mode) {
  return *std::find_if(std::begin(kCodecs), std::end(kCodecs),
                       [mode](const ViewCodec& codec) { return codec.mode == mode; });
}

}  // namespace zembrix
