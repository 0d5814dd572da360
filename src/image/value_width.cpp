// Cells wider than the memory's words.
#include "image/value_width.h"

#include <algorithm>

namespace zembrix {

std::optional<std::uint16_t> CellValueMask(const MemoryImage& image) {
  if (!image.IsWord()) return std::nullopt;
  const std::uint16_t pattern = image.DefaultData();
  // All ones below some bit, and not all sixteen.
  if (pattern == 0xFFFF || pattern == 0 || (pattern & (pattern + 1)) != 0) return std::nullopt;
  return pattern;
}

std::int64_t CellsWiderThan(const MemoryImage& image, std::uint16_t mask) {
  const std::uint8_t high_mask = static_cast<std::uint8_t>(~mask >> 8);
  const std::uint8_t low_mask = static_cast<std::uint8_t>(~mask & 0xFF);
  const std::uint8_t* data = image.Store().data();
  const std::int64_t cells = image.DataCount() / 2;
  std::int64_t wide = 0;
  for (std::int64_t n = 0; n < cells; ++n)
    wide += ((data[2 * n] & high_mask) | (data[2 * n + 1] & low_mask)) != 0;
  return wide;
}

WideCells FindCellsWiderThan(const MemoryImage& image, std::uint16_t mask, std::int64_t cell_limit,
                             std::size_t listed) {
  WideCells wide;
  const std::uint8_t* data = image.Store().data();
  const std::int64_t cells = std::min<std::int64_t>(cell_limit, image.DataCount() / 2);
  for (std::int64_t n = 0; n < cells; ++n) {
    const std::uint16_t value = static_cast<std::uint16_t>(data[2 * n] << 8 | data[2 * n + 1]);
    if ((value & ~mask) == 0 || value == 0xFFFF) continue;
    ++wide.count;
    if (wide.first.size() < listed) wide.first.push_back(n);
  }
  return wide;
}

std::int64_t TakeAllOnesAsErased(MemoryImage& image) {
  const auto mask = CellValueMask(image);
  if (!mask) return 0;
  std::vector<std::uint8_t>& store = image.Store();
  std::int64_t changed = 0;
  for (std::size_t n = 0; n + 1 < store.size(); n += 2)
    if (store[n] == 0xFF && store[n + 1] == 0xFF) {
      store[n] = static_cast<std::uint8_t>(*mask >> 8);
      store[n + 1] = static_cast<std::uint8_t>(*mask & 0xFF);
      ++changed;
    }
  return changed;
}

}  // namespace zembrix
