// Go to and search over a memory image; the search walks the store directly.
#include "image/goto_search.h"

#include <algorithm>
#include <cstring>

namespace zembrix {

std::optional<std::int64_t> GoToAddress(const MemoryImage& image, std::int64_t address) {
  const std::int64_t first = image.BegAddr();
  const std::int64_t last = first + image.CellCount() - 1;
  if (address < first || address > last) return std::nullopt;
  return address - first;
}

std::optional<std::int64_t> Searching(const MemoryImage& image, std::int64_t value, std::int64_t from_cell) {
  from_cell = std::max<std::int64_t>(from_cell, 0);
  const std::uint8_t* data = image.Store().data();
  if (!image.IsWord()) {
    const std::int64_t count = image.DataCount();
    if (from_cell >= count) return std::nullopt;
    const auto target = static_cast<unsigned char>(value & 0xFF);
    const void* hit = std::memchr(data + from_cell, target, static_cast<std::size_t>(count - from_cell));
    if (hit == nullptr) return std::nullopt;
    return static_cast<const std::uint8_t*>(hit) - data;
  }
  const auto high = static_cast<std::uint8_t>(value >> 8 & 0xFF);
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const std::int64_t cells = image.DataCount() / 2;
  // Blocks of cells are first tested as a whole with a loop that has no early exit, so it vectorises;
  // only a block that holds a match is scanned cell by cell.
  constexpr std::int64_t kBlock = 256;
  std::uint16_t wanted = 0;  // the target as the two bytes lie in the store
  const std::uint8_t wanted_bytes[2] = {high, low};
  std::memcpy(&wanted, wanted_bytes, 2);
  std::int64_t n = from_cell;
  for (; n + kBlock <= cells; n += kBlock) {
    const std::uint8_t* block = data + 2 * n;
    unsigned hits = 0;
    for (std::int64_t i = 0; i < kBlock; ++i) {
      std::uint16_t word;
      std::memcpy(&word, block + 2 * i, 2);
      hits += word == wanted;
    }
    if (hits != 0) break;
  }
  for (; n < cells; ++n) {
    if (data[2 * n] == high && data[2 * n + 1] == low) return n;
  }
  return std::nullopt;
}

}  // namespace zembrix
