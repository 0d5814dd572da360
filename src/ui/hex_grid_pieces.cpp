// Splitting cell texts into pieces from the grid's small picture tables.
#include "ui/hex_grid_pieces.h"

#include <cstdio>

namespace zembrix {

CellPieces SplitCellText(std::uint16_t value, TViewMode mode, DataSize size) {
  const bool word = size == DataSize::dsWord;
  return CodecOf(mode).split(word ? value : static_cast<std::uint16_t>(value & 0xFF), word);
}

int PieceTableSize(PieceTable table) {
  switch (table) {
    case PieceTable::kDec3:
      return 1000;
    case PieceTable::kDec2:
      return 66;
    default:
      return 256;
  }
}

std::string PieceText(PieceTable table, int index) {
  const auto byte = static_cast<std::uint16_t>(index & 0xFF);
  switch (table) {
    case PieceTable::kHex2:
      return FormatCell(byte, TViewMode::vmHEX, DataSize::dsByte);
    case PieceTable::kBin8:
      return FormatCell(byte, TViewMode::vmBIN, DataSize::dsByte);
    case PieceTable::kChar:
      return FormatCell(byte, TViewMode::vmASCII, DataSize::dsByte);
    case PieceTable::kDec3:
    case PieceTable::kDec2: {
      char text[8];
      std::snprintf(text, sizeof text, table == PieceTable::kDec3 ? "%.3d" : "%.2d", index);
      return text;
    }
  }
  return {};
}

}  // namespace zembrix
