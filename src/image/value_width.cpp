// Cells wider than the memory's words.
#include "image/value_width.h"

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

}  // namespace zembrix
