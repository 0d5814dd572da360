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
  if (count == 0) {
    std::vector<std::uint8_t>().swap(store_);
    return;
  }
  const auto first_new = static_cast<std::size_t>(std::min(old_count, count));
  store_.resize(static_cast<std::size_t>(count));  // strong guarantee: on bad_alloc the store stays
  FillPattern(first_new);
}

void MemoryImage::FillPattern(std::size_t from) {
  // Growth of a large image is one pass: a plain fill for byte patterns, one pair at a time otherwise.
  const std::uint8_t high = FillByte(0), low = FillByte(1);
  if (high == low) {
    std::fill(store_.begin() + static_cast<std::ptrdiff_t>(from), store_.end(), high);
    return;
  }
  std::size_t i = from;
  if (i < store_.size() && i % 2 == 1) store_[i++] = low;
  for (; i + 1 < store_.size(); i += 2) {
    store_[i] = high;
    store_[i + 1] = low;
  }
  if (i < store_.size()) store_[i] = high;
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

void MemoryImage::SetStore(std::vector<std::uint8_t> store) {
  if (store.empty()) throw std::invalid_argument("empty image store");
  if (store.size() > static_cast<std::size_t>(kMaxDataCount)) throw EInvalidGridOperation("Grid Too Large");
  store_ = std::move(store);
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
  if (index >= 0 && index < DataCount()) return store_[static_cast<std::size_t>(index)];
  // Past the end a byte-sized pattern reads as itself; a word pattern reads as the byte that growth
  // would put at this index, so the unfilled half of a last cell shows the erased value.
  if (default_data_ <= 0xFF) return static_cast<std::uint8_t>(default_data_);
  return FillByte(index);
}

void MemoryImage::SetByte(std::int64_t index, std::uint8_t value) {
  if (index >= 0 && index < DataCount()) store_[static_cast<std::size_t>(index)] = value;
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
