// The grid's view modes as value codecs: each row says how a cell's value reads as text in that mode, how
// a typed text becomes a value, how wide the text is, what a refused cell takes, and how the text splits
// into the painter's pre-rendered pieces. A new view mode is one new row; the grid, its editor, the
// toolbar and the stored settings all follow the table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zembrix {

enum class TViewMode { vmHEX, vmBIN, vmDEC, vmASCII };

// The small tables of pre-rendered texts a cell's text is drawn from: every 16-bit text is a pair of
// short texts, so that a screen of random words needs a few hundred pictures instead of one per value.
enum class PieceTable : std::uint8_t {
  kHex2,  // "%.2X" of 0..255
  kBin8,  // eight binary digits of 0..255
  kDec3,  // "%.3d" of 0..999
  kDec2,  // "%.2d" of 0..65 (the thousands of a 16-bit value)
  kChar,  // one character of code 0..255
};
constexpr int kPieceTableCount = 5;

struct CellPiece {
  PieceTable table = PieceTable::kHex2;
  std::uint16_t index = 0;
};

struct CellPieces {
  std::array<CellPiece, 2> piece{};
  int count = 0;
};

// What a cell's text is made of, for its width on screen: digits (all as wide as a hex digit), binary
// digits, or any character of the font (which may also reach below the baseline).
enum class CellGlyphs { kDigits, kBinaryDigits, kAnyCharacter };

struct ViewCodec {
  TViewMode mode;
  // The toolbar's caption and the settings file's name of the mode.
  const char* caption;
  const char* stored_name;
  // The text of `value` (a byte, or the high-byte-first word of a 16-bit cell).
  std::string (*format)(std::uint16_t value, bool word);
  // The number a non-empty typed text stands for, before the cell size's range rule; throws
  // EConvertError for a text that is no number in this mode.
  std::int64_t (*parse)(std::string_view text, bool word);
  // Characters of a cell's text, for 8- and 16-bit cells, and what they are made of.
  int byte_chars;
  int word_chars;
  CellGlyphs glyphs;
  // What a cell takes, for the line after a refused edit (marked for translation).
  const char* byte_takes;
  const char* word_takes;
  CellPieces (*split)(std::uint16_t value, bool word);
};

// Every view mode, in the toolbar's order (BIN, HEX, DEC, ASCII).
std::span<const ViewCodec> ViewCodecs();
const ViewCodec& CodecOf(TViewMode mode);

}  // namespace zembrix
