// The editor's CRC over a memory image: "All", "Selection" and "Range" of the "Data edit" page.
#pragma once

#include <cstdint>

#include "files/crc_models.h"
#include "image/grid_layout.h"
#include "image/memory_image.h"

namespace zembrix {

// "All": the whole store, DataCount bytes in store order, in one pass.
std::uint32_t CRCOfImage(const TCRCModel& model, const MemoryImage& image);

// "Range": the cells at addresses `begin` to `end` inclusive (addresses count cells from BegAddr), each cell
// high byte first. Cells past the end read as the fill pattern. Nothing is fed when `end` < `begin`.
// A `begin` below BegAddr raises ERangeError ("Range check error").
std::uint32_t CRCOfCellRange(const TCRCModel& model, const MemoryImage& image, std::int64_t begin,
                             std::int64_t end);

// "Selection": the grid rectangle from `top_left` to `bottom_right` (data cells, inclusive, rows as
// `layout` lays them out), row by row from the top, each row from left to right, each cell high byte first.
std::uint32_t CRCOfSelection(const TCRCModel& model, const MemoryImage& image, const GridLayout& layout,
                             GridCell top_left, GridCell bottom_right);

}  // namespace zembrix
