// Cells that hold more bits than the memory behind the image keeps: a 14-bit PIC word area is erased to
// 3FFF, and a Write would drop the bits above it, so that a Verify afterwards fails.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/memory_image.h"

namespace zembrix {

// The bits a cell of `image` can hold, when fewer than its cell size: a 16-bit image whose erased value
// (DefaultData) is all ones below some bit, such as 3FFF. nullopt for every other image.
std::optional<std::uint16_t> CellValueMask(const MemoryImage& image);

// How many cells hold bits outside `mask`.
std::int64_t CellsWiderThan(const MemoryImage& image, std::uint16_t mask);

// Cells with bits outside `mask` among the first `cell_limit` cells, leaving out those with every bit set:
// FFFF is what tools write for an unused word whatever the memory's width, and means erased.
struct WideCells {
  std::int64_t count = 0;
  std::vector<std::int64_t> first;  // cell indexes of the first ones found, at most `listed`
};
WideCells FindCellsWiderThan(const MemoryImage& image, std::uint16_t mask, std::int64_t cell_limit,
                             std::size_t listed);

// An image with a cell mask (CellValueMask): every FFFF cell becomes the erased value, so that an unused
// word of a file is written and compared as the erased word it stands for. Returns how many changed.
std::int64_t TakeAllOnesAsErased(MemoryImage& image);

}  // namespace zembrix
