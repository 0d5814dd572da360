// Splitting cell texts into pieces from the grid's small picture tables.
#include "ui/hex_grid_pieces.h"

#include <cstdio>

namespace zembrix {

CellPieces SplitCellText(std::uint16_t value, TViewMode mode, DataSize size) {
  const auto high = static_cast<std::uint16_t>(value >> 8);
  const auto low = static_cast<std::uint16_t>(value & 0xFF);
  if (size == DataSize::dsByte) {
    switch (mode) {
      case TViewMode::vmHEX:
        return {{{{PieceTable::kHex2, low}}}, 1};
      case TViewMode::vmBIN:
        return {{{{PieceTable::kBin8, low}}}, 1};
      case TViewMode::vmDEC:
        return {{{{PieceTable::kDec3, low}}}, 1};
      case TViewMode::vmASCII:
        return {{{{PieceTable::kChar, low}}}, 1};
    }
  }
  switch (mode) {
    case TViewMode::vmHEX:
      return {{{{PieceTable::kHex2, high}, {PieceTable::kHex2, low}}}, 2};
    case TViewMode::vmBIN:
      return {{{{PieceTable::kBin8, high}, {PieceTable::kBin8, low}}}, 2};
    case TViewMode::vmDEC:
      return {{{{PieceTable::kDec2, static_cast<std::uint16_t>(value / 1000)},
                {PieceTable::kDec3, static_cast<std::uint16_t>(value % 1000)}}},
              2};
    case TViewMode::vmASCII:
      return {{{{PieceTable::kChar, high}, {PieceTable::kChar, low}}}, 2};
  }
  return {};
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
