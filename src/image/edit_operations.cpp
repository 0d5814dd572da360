// The eight edit operations and the three walkers. Every walker reduces its cells to runs of
// consecutive cells and transforms each run straight in the store, so whole-image work is one tight
// loop per operation rather than a call per cell.
#include "image/edit_operations.h"

#include <algorithm>
#include <cstring>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

// Calls `visit` with the cell function of `op` for constant `k` (of the cell's own width), so that each
// loop below is compiled once per operation with the operation inlined.
template <typename Word, typename Visit>
void WithCellFunction(EditOperation op, Word k, Visit&& visit) {
  const unsigned c = k;
  switch (op) {
    case EditOperation::Fill:
      visit([k](Word) { return k; });
      return;
    case EditOperation::And:
      visit([c](Word v) { return static_cast<Word>(v & c); });
      return;
    case EditOperation::Or:
      visit([c](Word v) { return static_cast<Word>(v | c); });
      return;
    case EditOperation::Xor:
      visit([c](Word v) { return static_cast<Word>(v ^ c); });
      return;
    case EditOperation::Sub:
      visit([c](Word v) { return static_cast<Word>(unsigned{v} - c); });
      return;
    case EditOperation::Add:
      visit([c](Word v) { return static_cast<Word>(unsigned{v} + c); });
      return;
    case EditOperation::Mul:
      visit([c](Word v) { return static_cast<Word>(unsigned{v} * c); });
      return;
    case EditOperation::Div:
      if (c != 0) {
        // Division by a runtime constant as a multiply and shift, which vectorises where a divide does
        // not: with m = ceil(2^32 / c) the product's high half is exactly v div c for every v below 2^16.
        const std::uint64_t m = ((std::uint64_t{1} << 32) + c - 1) / c;
        visit([m](Word v) { return static_cast<Word>((std::uint64_t{v} * m) >> 32); });
      }
      return;
  }
}

bool IsNoOp(EditOperation op, std::uint16_t constant, DataSize size) {
  const unsigned divisor = size == DataSize::dsByte ? (constant & 0xFFu) : constant;
  return op == EditOperation::Div && divisor == 0;
}

// The loops take their pointers and counts by value so that the compiler knows the bytes written do not
// alias them, and can keep everything in registers and vectorise.
template <typename Fn>
void TransformBytes(std::uint8_t* bytes, std::size_t count, Fn fn) {
  for (std::size_t i = 0; i < count; ++i) bytes[i] = fn(bytes[i]);
}

template <typename Fn>
void TransformWords(std::uint8_t* bytes, std::size_t cells, Fn fn) {
  for (std::size_t n = 0; n < cells; ++n) {
    const auto value = fn(static_cast<std::uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]));
    bytes[2 * n] = static_cast<std::uint8_t>(value >> 8);
    bytes[2 * n + 1] = static_cast<std::uint8_t>(value);
  }
}

// Transforms the cells first..last (cell numbers, inclusive, already clipped to the image's cells).
void TransformCells(MemoryImage& image, EditOperation op, std::uint16_t constant, std::int64_t first,
                    std::int64_t last) {
  if (first > last) return;
  PageStore& store = image.Store();
  if (!image.IsWord()) {
    const auto k = static_cast<std::uint8_t>(constant);
    const auto count = static_cast<std::size_t>(last - first + 1);
    store.Write(static_cast<std::size_t>(first), count,
                [&](std::size_t, std::uint8_t* begin, std::size_t length) {
                  if (op == EditOperation::Fill) {
                    std::memset(begin, k, length);
                    return;
                  }
                  WithCellFunction<std::uint8_t>(
                      op, k, [begin, length](auto fn) { TransformBytes(begin, length, fn); });
                });
    return;
  }
  // A last cell whose low byte lies past the end goes through the byte accessors, which read the fill
  // byte there and drop the write. Pages hold whole cells, so every run starts with a high byte.
  const std::int64_t whole_cells = image.DataCount() / 2;
  const std::int64_t last_whole = std::min(last, whole_cells - 1);
  const auto cells = static_cast<std::size_t>(std::max<std::int64_t>(last_whole - first + 1, 0));
  WithCellFunction<std::uint16_t>(op, constant, [&](auto fn) {
    store.Write(
        static_cast<std::size_t>(2 * first), 2 * cells,
        [&](std::size_t, std::uint8_t* begin, std::size_t length) { TransformWords(begin, length / 2, fn); });
    if (last > last_whole) image.SetCellValue(whole_cells, fn(image.CellValue(whole_cells)));
  });
}

// Clips a run of cell numbers to the image and transforms it; returns whether any cell was in it.
bool TransformRun(MemoryImage& image, EditOperation op, std::uint16_t constant, std::int64_t first,
                  std::int64_t last) {
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, image.CellCount() - 1);
  if (first > last) return false;
  TransformCells(image, op, constant, first, last);
  return true;
}

}  // namespace

std::optional<EditOperation> EditOperationFromTag(int tag) {
  if (tag < 1 || tag > 8) return std::nullopt;
  return static_cast<EditOperation>(tag);
}

std::uint16_t EditConstant(std::int32_t field_value) {
  if (field_value < 0 || field_value > 0xFFFF) throw ERangeError();
  return static_cast<std::uint16_t>(field_value);
}

std::uint16_t ApplyOperation(EditOperation op, std::uint16_t cell, std::uint16_t constant, DataSize size) {
  std::uint16_t result = size == DataSize::dsByte ? (cell & 0xFFu) : cell;
  if (size == DataSize::dsByte) {
    WithCellFunction<std::uint8_t>(op, static_cast<std::uint8_t>(constant),
                                   [&](auto fn) { result = fn(static_cast<std::uint8_t>(cell)); });
  } else {
    WithCellFunction<std::uint16_t>(op, constant, [&](auto fn) { result = fn(cell); });
  }
  return result;
}

bool ApplyToAll(MemoryImage& image, EditOperation op, std::uint16_t constant) {
  if (IsNoOp(op, constant, image.GetDataSize())) return false;
  return TransformRun(image, op, constant, 0, image.CellCount() - 1);
}

namespace {

// The rectangle clipped to the data columns and rows, as corner columns and rows; empty when left > right.
GridRect ClipSelection(const MemoryImage& image, const GridLayout& layout, GridRect selection) {
  return {std::max<std::int64_t>(std::min(selection.left, selection.right), 1),
          std::max<std::int64_t>(std::min(selection.top, selection.bottom), 1),
          std::min<std::int64_t>(std::max(selection.left, selection.right), layout.Columns()),
          std::min(std::max(selection.top, selection.bottom), layout.RowCount(image) - 1)};
}

}  // namespace

bool ApplyToSelection(MemoryImage& image, const GridLayout& layout, EditOperation op, std::uint16_t constant,
                      GridRect selection) {
  if (IsNoOp(op, constant, image.GetDataSize())) return false;
  // Each row of the rectangle is a run of consecutive cells; columns outside the data columns hold none.
  const GridRect clip = ClipSelection(image, layout, selection);
  if (clip.left > clip.right) return false;
  bool changed = false;
  for (std::int64_t row = clip.top; row <= clip.bottom; ++row) {
    const std::int64_t first = layout.CellNumber({clip.left, row});
    changed |= TransformRun(image, op, constant, first, first + (clip.right - clip.left));
  }
  return changed;
}

bool ApplyToRange(MemoryImage& image, EditOperation op, std::uint16_t constant, std::int64_t begin,
                  std::int64_t end) {
  if (end < begin || IsNoOp(op, constant, image.GetDataSize())) return false;
  const std::int64_t base = image.BegAddr();
  return TransformRun(image, op, constant, begin - base, end - base);
}

ByteSpan SelectionBytes(const MemoryImage& image, const GridLayout& layout, GridRect selection) {
  const GridRect clip = ClipSelection(image, layout, selection);
  if (clip.left > clip.right || clip.top > clip.bottom) return {};
  const std::int64_t first = layout.CellToIndex(image, {clip.left, clip.top});
  const std::int64_t end = layout.CellToIndex(image, {clip.right, clip.bottom}) + image.CellBytes();
  return {first, end - first};
}

ByteSpan RangeBytes(const MemoryImage& image, std::int64_t begin, std::int64_t end) {
  if (end < begin) return {};
  const std::int64_t base = image.BegAddr();
  const std::int64_t first = std::max<std::int64_t>(begin - base, 0) * image.CellBytes();
  const std::int64_t last = (end - base + 1) * image.CellBytes();
  return {first, std::max<std::int64_t>(last - first, 0)};
}

}  // namespace zembrix
