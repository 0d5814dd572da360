// Cell texts of the grid split into at most two pieces, each drawn from a small table of pre-rendered
// texts. Every 16-bit text is a pair of short texts (two hex bytes, two binary bytes, the thousands and
// the rest of a decimal, two characters), so a screen of random words needs a few hundred pictures
// instead of one per distinct value. Joining the pieces' texts gives exactly the cell's text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "image/cell_text.h"

namespace zembrix {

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

CellPieces SplitCellText(std::uint16_t value, TViewMode mode, DataSize size);

// How many entries a table has, and the text of one of them.
int PieceTableSize(PieceTable table);
std::string PieceText(PieceTable table, int index);

}  // namespace zembrix
