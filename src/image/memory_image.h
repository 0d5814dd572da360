// The memory image: a byte store (in pages, erased ones costing nothing) with its cell arithmetic. An
// ImageDocument owns each image of the program; files, CRC, edit operations and device transfers work on it
// through the document.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/page_store.h"

namespace zembrix {

enum class DataSize { dsByte, dsWord };

// Raised for a refused resize ("Grid Too Large"); the image is left as it was.
class EInvalidGridOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

  bool IsWord() const { return data_size_ == DataSize::dsWord; }
  // Bytes per cell: 1 or 2.
  int CellBytes() const { return IsWord() ? 2 : 1; }
  // Number of cells; a 16-bit image of odd length has a last cell whose low byte lies past the end.
  std::int64_t CellCount() const;

  // Byte access. Reads past the end give DefaultData when it fits a byte, otherwise the fill-pattern byte
  // for that index's parity; writes past the end are dropped. Indexes are never negative.
  std::uint8_t GetByte(std::int64_t index) const;
  void SetByte(std::int64_t index, std::uint8_t value);
  // The fill-pattern byte for a byte index: high byte of DefaultData at even, low byte at odd indexes.
  std::uint8_t FillByte(std::int64_t index) const;

  // Cell access: an 8-bit cell is one byte; a 16-bit cell is two, high byte first.
  std::uint16_t CellValue(std::int64_t cell) const;
  void SetCellValue(std::int64_t cell, std::uint16_t value);

  // Byte index of cell number `cell`.
  std::int64_t CellIndex(std::int64_t cell) const { return cell * CellBytes(); }

  // The store: bulk readers and writers go through its runs of pages, indexes 0 to DataCount - 1.
  PageStore& Store() { return store_; }
  const PageStore& Store() const { return store_; }
  // Takes over a complete store built by the caller; it must hold 1 to kMaxDataCount bytes.
  void SetStore(PageStore store);
  void SetStore(const std::vector<std::uint8_t>& bytes);
  // A copy of all bytes in one piece, for small images and checks.
  std::vector<std::uint8_t> Bytes() const { return store_.ToVector(); }

 private:
  void ResizeStore(std::int64_t count);

  PageStore store_;
  DataSize data_size_ = DataSize::dsByte;
  std::uint32_t beg_addr_ = 0;
  std::uint16_t default_data_ = 0xFFFF;
};

}  // namespace zembrix
