// Go to an address and search for a value in a memory image: each returns the number of the cell to make
// current, or nullopt, in which case the window shows the matching message and nothing moves.
#pragma once

#include <cstdint>
#include <optional>

#include "image/memory_image.h"

namespace zembrix {

inline constexpr const char* kAddressOutOfRange = "Address out of range";
inline constexpr const char* kValueNotFound = "Value not found!";

// The cell number of `address` when it lies in BegAddr .. BegAddr + CellCount - 1; nullopt ("Address out of
// range").
std::optional<std::int64_t> GoToAddress(const MemoryImage& image, std::int64_t address);

// The first cell from cell number `from_cell` on holding `value` (its low byte in 8-bit grids, its low 16
// bits in 16-bit grids). Forward only, never wraps; a last cell whose low byte lies past the end of an
// odd-length 16-bit image is not searched. nullopt: "Value not found!".
// "Find" starts at 0, "Find next" at the current cell's number + 1.
std::optional<std::int64_t> Searching(const MemoryImage& image, std::int64_t value, std::int64_t from_cell);

}  // namespace zembrix
