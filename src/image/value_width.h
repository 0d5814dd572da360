// Cells that hold more bits than the memory behind the image keeps: a 14-bit PIC word area is erased to
// 3FFF, and a Write would drop the bits above it, so that a Verify afterwards fails.
#pragma once

#include <cstdint>
#include <optional>

#include "image/memory_image.h"

namespace zembrix {

// The bits a cell of `image` can hold, when fewer than its cell size: a 16-bit image whose erased value
// (DefaultData) is all ones below some bit, such as 3FFF. nullopt for every other image.
std::optional<std::uint16_t> CellValueMask(const MemoryImage& image);

// How many cells hold bits outside `mask`.
std::int64_t CellsWiderThan(const MemoryImage& image, std::uint16_t mask);

}  // namespace zembrix
