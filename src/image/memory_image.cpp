// The memory image's store rules: resizing with the fill pattern, byte and cell access.
#include "image/memory_image.h"

#include <algorithm>

namespace zembrix {

MemoryImage::MemoryImage() {
  ResizeStore(255);
}

void MemoryImage::ResizeStore(std::int64_t count) {
  const auto old_count = static_cast<std::int64_t>(store_.size());
  if (count == old_count) return;
  if (count > kMaxDataCount) throw EInvalidGridOperation("Grid Too Large");
  // Growth costs nothing until the new bytes are written: they are erased pages of the fill pattern.
  store_.Resize(static_cast<std::size_t>(count), default_data_);
}

void MemoryImage::SetDataCount(std::int32_t count) {
  if (count == DataCount()) return;
  if (count > kMaxDataCount) throw EInvalidGridOperation("Grid Too Large");
  if (count <= 0) {
    ResizeStore(0);
    count = 1;
  }
  ResizeStore(count);
}

void MemoryImage::SetStore(PageStore store) {
  if (store.empty()) throw std::invalid_argument("empty image store");
  if (store.size() > static_cast<std::size_t>(kMaxDataCount)) throw EInvalidGridOperation("Grid Too Large");
  store_ = std::move(store);
}

void MemoryImage::SetStore(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > static_cast<std::size_t>(kMaxDataCount)) throw EInvalidGridOperation("Grid Too Large");
  SetStore(PageStore(bytes.data(), bytes.size()));
}

std::int64_t MemoryImage::CellCount() const {
  const std::int64_t count = DataCount();
  return IsWord() ? count / 2 + count % 2 : count;
}

std::uint8_t MemoryImage::FillByte(std::int64_t index) const {
  return index % 2 == 0 ? static_cast<std::uint8_t>(default_data_ >> 8)
                        : static_cast<std::uint8_t>(default_data_ & 0xFF);
}

std::uint8_t MemoryImage::GetByte(std::int64_t index) const {
  if (index >= 0 && index < DataCount()) return store_.Get(static_cast<std::size_t>(index));
  // Past the end a byte-sized pattern reads as itself; a word pattern reads as the byte that growth
  // would put at this index, so the unfilled half of a last cell shows the erased value.
  if (default_data_ <= 0xFF) return static_cast<std::uint8_t>(default_data_);
  return FillByte(index);
}

void MemoryImage::SetByte(std::int64_t index, std::uint8_t value) {
  if (index >= 0 && index < DataCount()) store_.Set(static_cast<std::size_t>(index), value);
}

std::uint16_t MemoryImage::CellValue(std::int64_t cell) const {
  if (!IsWord()) return GetByte(cell);
  return static_cast<std::uint16_t>(GetByte(2 * cell) << 8 | GetByte(2 * cell + 1));
}

void MemoryImage::SetCellValue(std::int64_t cell, std::uint16_t value) {
  if (!IsWord()) {
    SetByte(cell, static_cast<std::uint8_t>(value));
    return;
  }
  SetByte(2 * cell, static_cast<std::uint8_t>(value >> 8));
  SetByte(2 * cell + 1, static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace zembrix
