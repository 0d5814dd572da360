// Cell texts of the grid split into at most two pieces, each drawn from a small table of pre-rendered
// texts (the view codecs say how each mode splits). Joining the pieces' texts gives exactly the cell's
// text.
#pragma once

#include <cstdint>
#include <string>

#include "image/cell_text.h"

namespace zembrix {

// The pieces of a cell's text, as its view mode's codec splits it.
CellPieces SplitCellText(std::uint16_t value, TViewMode mode, DataSize size);

// How many entries a table has, and the text of one of them.
int PieceTableSize(PieceTable table);
std::string PieceText(PieceTable table, int index);

}  // namespace zembrix
