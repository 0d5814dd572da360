// The memory image: one contiguous byte store with its cell and address arithmetic.
// The THexGrid widget owns one; files, CRC, edit operations and device transfers work on it directly.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zembrix {

enum class DataSize { dsByte, dsWord };

// Raised for a refused resize ("Grid Too Large"); the image is left as it was.
class EInvalidGridOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A data cell of the grid: columns and rows count from 1 (column 0 and row 0 are the headers).
struct GridCell {
  std::int64_t col = 1;
  std::int64_t row = 1;
  bool operator==(const GridCell&) const = default;
};

class MemoryImage {
 public:
  static constexpr std::int32_t kMaxDataCount = 134'217'725;

  MemoryImage();

  // Properties. Each setter follows the grid's rules: see the .cpp for the details.
  std::int32_t DataCount() const { return static_cast<std::int32_t>(store_.size()); }
  void SetDataCount(std::int32_t count);
  DataSize GetDataSize() const { return data_size_; }
  void SetDataSize(DataSize size) { data_size_ = size; }
  std::uint32_t BegAddr() const { return beg_addr_; }
  void SetBegAddr(std::uint32_t addr) { beg_addr_ = addr; }
  std::uint16_t DefaultData() const { return default_data_; }
  void SetDefaultData(std::uint16_t pattern) { default_data_ = pattern; }
  std::int32_t GridColCount() const { return col_count_; }
  void SetGridColCount(std::int32_t cols) { col_count_ = cols < 1 ? 1 : cols; }

  bool IsWord() const { return data_size_ == DataSize::dsWord; }
  // Bytes per cell: 1 or 2.
  int CellBytes() const { return IsWord() ? 2 : 1; }
  // Number of cells; a 16-bit image of odd length has a last cell whose low byte lies past the end.
  std::int64_t CellCount() const;
  // Base row count of the grid, the header row included.
  std::int64_t RowCount() const;
  // Base column count of the grid, the address column included.
  std::int64_t ColCount() const { return std::int64_t{col_count_} + 1; }

  // Byte access. Reads past the end give DefaultData when it fits a byte, otherwise the fill-pattern byte
  // for that index's parity; writes past the end are dropped. Indexes are never negative.
  std::uint8_t GetByte(std::int64_t index) const;
  void SetByte(std::int64_t index, std::uint8_t value);
  // The fill-pattern byte for a byte index: high byte of DefaultData at even, low byte at odd indexes.
  std::uint8_t FillByte(std::int64_t index) const;

  // Cell access: an 8-bit cell is one byte; a 16-bit cell is two, high byte first.
  std::uint16_t CellValue(std::int64_t cell) const;
  void SetCellValue(std::int64_t cell, std::uint16_t value);

  // Addressing.
  std::int64_t CellNumber(GridCell cell) const { return (cell.row - 1) * col_count_ + (cell.col - 1); }
  std::int64_t CellToIndex(std::int64_t col, std::int64_t row) const {
    return CellNumber({col, row}) * CellBytes();
  }
  std::int64_t CellIndex(std::int64_t cell) const { return cell * CellBytes(); }
  // The grid cell that shows cell number n.
  GridCell CellOfNumber(std::int64_t n) const { return {n % col_count_ + 1, n / col_count_ + 1}; }
  // The grid cell of an address (addresses count cells from BegAddr).
  GridCell CellOfAddress(std::int64_t addr) const { return CellOfNumber(addr - std::int64_t{beg_addr_}); }
  std::int64_t AddressOfCell(GridCell cell) const { return std::int64_t{beg_addr_} + CellNumber(cell); }

  // The store: bulk readers and in-place writers use it directly, indexes 0 to DataCount - 1.
  std::vector<std::uint8_t>& Store() { return store_; }
  const std::vector<std::uint8_t>& Store() const { return store_; }
  // Takes over a complete store built by the caller; it must hold 1 to kMaxDataCount bytes.
  void SetStore(std::vector<std::uint8_t> store);

  // Unsaved-change tracking: editors mark, loads, saves and chip transfers clear.
  bool IsModified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  void ResizeStore(std::int64_t count);
  // Writes the fill pattern into every byte from `from` to the end.
  void FillPattern(std::size_t from);

  std::vector<std::uint8_t> store_;
  DataSize data_size_ = DataSize::dsByte;
  std::uint32_t beg_addr_ = 0;
  std::uint16_t default_data_ = 0xFFFF;
  std::int32_t col_count_ = 4;
  bool modified_ = false;
};

}  // namespace zembrix
