// Cell texts of the memory-image grid: rendering a cell in its view mode, the header texts, and parsing
// an in-place edit back into the image. The widget only paints these strings and forwards the editor's
// text; every rule lives here.
//
// Texts are one byte per character: the ASCII view shows and takes character codes 0 to 255, which the
// window maps to and from Latin-1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/grid_layout.h"
#include "image/memory_image.h"
#include "image/view_codecs.h"

namespace zembrix {

// The text of a cell holding `value` (a byte in 8-bit grids, the high-byte-first word in 16-bit grids).
//   vmHEX  "%.2X" / "%.4X"       vmBIN  8 / 16 binary digits, most significant first
//   vmDEC  "%.3d" / "%.5d"       vmASCII one character per byte; a 16-bit cell high byte first
std::string FormatCell(std::uint16_t value, TViewMode mode, DataSize size);

// The text of cell number `cell` of `image` (past the end it renders what GetByte reads there).
std::string FormatCell(const MemoryImage& image, std::int64_t cell, TViewMode mode);

// Header of data column `col` (1-based): col - 1 as "%.2X".
std::string ColumnHeaderText(std::int64_t col);

// Address label of data row `row` (1-based): BegAddr + (row - 1) * GridColCount as "%.6X".
std::string RowAddressText(const MemoryImage& image, const GridLayout& layout, std::int64_t row);

// The value an edit text stands for, as the cell's new content (a byte in 8-bit grids, high byte first in
// 16-bit grids); nullopt for an empty text, which changes nothing.
// Throws EConvertError for a non-number in vmHEX/vmDEC, ERangeError for an 8-bit value outside 0..255.
std::optional<std::uint16_t> ParseCellEdit(std::string_view text, TViewMode mode, DataSize size);

// What a cell takes in the view mode and cell size, for the line after a refused edit: "Cell 000010 takes
// 00 to FF." (address as "%.6X").
std::string CellTakesText(std::uint32_t address, TViewMode mode, DataSize size);

// The in-place editor's write-through: parses `text` and stores it in cell number `cell` (through
// SetByte, so cells past the end stay unchanged). Returns false for an empty text (nothing happens and
// the grid's OnSetEditText is not raised). On an error the cell keeps its value.
bool SetEditText(MemoryImage& image, std::int64_t cell, std::string_view text, TViewMode mode);

}  // namespace zembrix
