// Cells wider than the memory's words.
#include "image/value_width.h"

#include <algorithm>
#include <utility>
#include <vector>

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
  const auto cells = static_cast<std::size_t>(image.DataCount() / 2);
  std::int64_t wide = 0;
  // Pages hold whole cells (their size is even), so each run starts with a high byte.
  image.Store().Read(0, 2 * cells, [&](std::size_t, const std::uint8_t* data, std::size_t length, bool) {
    for (std::size_t n = 0; n < length / 2; ++n)
      wide += ((data[2 * n] & high_mask) | (data[2 * n + 1] & low_mask)) != 0;
  });
  return wide;
}

WideCells FindCellsWiderThan(const MemoryImage& image, std::uint16_t mask, std::int64_t cell_limit,
                             std::size_t listed) {
  WideCells wide;
  const std::int64_t cells =
      std::max<std::int64_t>(0, std::min<std::int64_t>(cell_limit, image.DataCount() / 2));
  image.Store().Read(0, static_cast<std::size_t>(2 * cells),
                     [&](std::size_t at, const std::uint8_t* data, std::size_t length, bool) {
                       for (std::size_t n = 0; n < length / 2; ++n) {
                         const std::uint16_t value =
                             static_cast<std::uint16_t>(data[2 * n] << 8 | data[2 * n + 1]);
                         if ((value & ~mask) == 0 || value == 0xFFFF) continue;
                         ++wide.count;
                         if (wide.first.size() < listed)
                           wide.first.push_back(static_cast<std::int64_t>(at / 2 + n));
                       }
                     });
  return wide;
}

std::int64_t TakeAllOnesAsErased(MemoryImage& image) {
  const auto mask = CellValueMask(image);
  if (!mask) return 0;
  PageStore& store = image.Store();
  const auto high = static_cast<std::uint8_t>(*mask >> 8);
  const auto low = static_cast<std::uint8_t>(*mask & 0xFF);
  // Only the pages that hold an all-ones cell are written, so erased pages stay shared.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  store.Read(0, store.size() - store.size() % 2,
             [&](std::size_t at, const std::uint8_t* data, std::size_t length, bool) {
               for (std::size_t n = 0; n + 1 < length; n += 2)
                 if (data[n] == 0xFF && data[n + 1] == 0xFF) {
                   runs.emplace_back(at, length);
                   return;
                 }
             });
  std::int64_t changed = 0;
  for (const auto& [first, count] : runs) {
    store.Write(first, count, [&](std::size_t, std::uint8_t* data, std::size_t length) {
      for (std::size_t n = 0; n + 1 < length; n += 2)
        if (data[n] == 0xFF && data[n + 1] == 0xFF) {
          data[n] = high;
          data[n + 1] = low;
          ++changed;
        }
    });
  }
  return changed;
}

}  // namespace zembrix
