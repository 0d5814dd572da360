// The grid's geometry over an image: how many data columns a row shows, and the arithmetic between grid
// cells, cell numbers and addresses that follows from it. The image itself knows only cells and bytes;
// the layout belongs to the view that shows it (one image may be shown with any column count).
#pragma once

#include <cstdint>

#include "image/memory_image.h"

namespace zembrix {

// A data cell of the grid: columns and rows count from 1 (column 0 and row 0 are the headers).
struct GridCell {
  std::int64_t col = 1;
  std::int64_t row = 1;
  bool operator==(const GridCell&) const = default;
};

// The cell numbers that hold the first and the last byte of cells first_cell to last_cell once each cell
// has new_bytes instead of old_bytes bytes: a selection keeps the bytes it stands for when the cell size
// changes (it grows to whole cells where a cell holds bytes on both sides of it).
struct CellSpan {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool operator==(const CellSpan&) const = default;
};
inline CellSpan CellsOfSameBytes(std::int64_t first_cell, std::int64_t last_cell, int old_bytes,
                                 int new_bytes) {
  return {first_cell * old_bytes / new_bytes, (last_cell * old_bytes + old_bytes - 1) / new_bytes};
}

class GridLayout {
 public:
  explicit GridLayout(std::int32_t columns = 4) { SetColumns(columns); }

  // Data columns per row (GridColCount); at least 1.
  std::int32_t Columns() const { return columns_; }
  void SetColumns(std::int32_t columns) { columns_ = columns < 1 ? 1 : columns; }

  // Column count of the grid, the address column included.
  std::int64_t ColCount() const { return std::int64_t{columns_} + 1; }
  // Row count of the grid for `image`, the header row included.
  std::int64_t RowCount(const MemoryImage& image) const {
    const std::int64_t cells = image.CellCount();
    return 1 + cells / columns_ + (cells % columns_ != 0 ? 1 : 0);
  }

  std::int64_t CellNumber(GridCell cell) const { return (cell.row - 1) * columns_ + (cell.col - 1); }
  // The grid cell that shows cell number n.
  GridCell CellOfNumber(std::int64_t n) const { return {n % columns_ + 1, n / columns_ + 1}; }
  // Byte index of a cell's first byte.
  std::int64_t CellToIndex(const MemoryImage& image, GridCell cell) const {
    return CellNumber(cell) * image.CellBytes();
  }
  // Addresses count cells from the image's BegAddr.
  GridCell CellOfAddress(const MemoryImage& image, std::int64_t addr) const {
    return CellOfNumber(addr - std::int64_t{image.BegAddr()});
  }
  std::int64_t AddressOfCell(const MemoryImage& image, GridCell cell) const {
    return std::int64_t{image.BegAddr()} + CellNumber(cell);
  }
  // The address of the first cell of data row `row` (1-based).
  std::int64_t RowAddress(const MemoryImage& image, std::int64_t row) const {
    return std::int64_t{image.BegAddr()} + (row - 1) * columns_;
  }

 private:
  std::int32_t columns_ = 4;
};

}  // namespace zembrix
