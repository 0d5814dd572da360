// The eight buffer edit operations (Fill, And, Or, Xor, Sub, Add, Mul, Div) and the three "Apply To"
// walkers over a memory image. 8-bit cells use the low byte of the constant, 16-bit cells all of it;
// arithmetic is unsigned and wraps; a Div by zero changes nothing. Whole-image work walks the store
// directly in one pass.
#pragma once

#include <cstdint>
#include <optional>

#include "image/grid_layout.h"
#include "image/memory_image.h"

namespace zembrix {

// Values are the tags of the operation buttons.
enum class EditOperation { Fill = 1, And, Or, Xor, Sub, Add, Mul, Div };

// The button tag's operation; nullopt for a tag outside 1..8 (the click then does nothing).
std::optional<EditOperation> EditOperationFromTag(int tag);

// The constant as read from its field: 0..65535, otherwise ERangeError ("Range check error").
std::uint16_t EditConstant(std::int32_t field_value);

// One cell's new value. In 8-bit grids `cell` and the result are bytes and only the low byte of
// `constant` counts. Div by zero gives the cell back unchanged.
std::uint16_t ApplyOperation(EditOperation op, std::uint16_t cell, std::uint16_t constant, DataSize size);

// The grid's selection rectangle in data cells (columns and rows from 1), inclusive.
struct GridRect {
  std::int64_t left = 1;
  std::int64_t top = 1;
  std::int64_t right = 1;
  std::int64_t bottom = 1;
  bool operator==(const GridRect&) const = default;
};

// Each walker returns whether any byte changed.
// "All": every cell of the image, in one pass over the store.
bool ApplyToAll(MemoryImage& image, EditOperation op, std::uint16_t constant);
// "Selection": each row of the rectangle, each column of it, rows as `layout` lays them out; cells past
// the end are left alone.
bool ApplyToSelection(MemoryImage& image, const GridLayout& layout, EditOperation op, std::uint16_t constant,
                      GridRect selection);
// "Range": the cells whose addresses run from `begin` to `end` inclusive (addresses start at BegAddr);
// nothing when end < begin. Addresses outside the image touch nothing.
bool ApplyToRange(MemoryImage& image, EditOperation op, std::uint16_t constant, std::int64_t begin,
                  std::int64_t end);

// The bytes a walker may touch, as a first index and a count (for the edit history).
struct ByteSpan {
  std::int64_t first = 0;
  std::int64_t count = 0;
};
ByteSpan SelectionBytes(const MemoryImage& image, const GridLayout& layout, GridRect selection);
ByteSpan RangeBytes(const MemoryImage& image, std::int64_t begin, std::int64_t end);

}  // namespace zembrix
