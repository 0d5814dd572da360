// Feeding image bytes to the CRC engine: runs inside the store go in as blocks, bytes past the end as the
// fill pattern the image reads there.
#include "files/crc_image.h"

#include <algorithm>
#include <array>

#include "files/crc_engine.h"
#include "image/conversion_errors.h"

namespace zembrix {
namespace {

// Feeds byte indexes [first, last] of the image.
void FeedBytes(TCRC& crc, const MemoryImage& image, std::int64_t first, std::int64_t last) {
  if (last < first) return;
  const std::int64_t stored_end = std::min<std::int64_t>(last + 1, image.DataCount());
  if (first < stored_end) {
    image.Store().Read(static_cast<std::size_t>(first), static_cast<std::size_t>(stored_end - first),
                       [&](std::size_t, const std::uint8_t* data, std::size_t length, bool) {
                         crc.NextBlock(data, length);
                       });
    first = stored_end;
  }
  std::array<std::uint8_t, 4096> fill{};
  while (first <= last) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(fill.size()), last - first + 1);
    for (std::int64_t i = 0; i < n; ++i) fill[static_cast<std::size_t>(i)] = image.GetByte(first + i);
    crc.NextBlock(fill.data(), static_cast<std::size_t>(n));
    first += n;
  }
}

}  // namespace

std::uint32_t CRCOfImage(const TCRCModel& model, const MemoryImage& image) {
  TCRC crc(model);
  crc.InitReg();
  image.Store().Read(
      0, image.Store().size(),
      [&](std::size_t, const std::uint8_t* data, std::size_t length, bool) { crc.NextBlock(data, length); });
  return crc.GetCRC();
}

std::uint32_t CRCOfCellRange(const TCRCModel& model, const MemoryImage& image, std::int64_t begin,
                             std::int64_t end) {
  TCRC crc(model);
  crc.InitReg();
  if (end >= begin) {
    if (begin < std::int64_t{image.BegAddr()}) throw ERangeError();
    const std::int64_t first_cell = begin - image.BegAddr();
    const std::int64_t last_cell = end - image.BegAddr();
    FeedBytes(crc, image, image.CellIndex(first_cell), image.CellIndex(last_cell + 1) - 1);
  }
  return crc.GetCRC();
}

std::uint32_t CRCOfSelection(const TCRCModel& model, const MemoryImage& image, const GridLayout& layout,
                             GridCell top_left, GridCell bottom_right) {
  TCRC crc(model);
  crc.InitReg();
  for (std::int64_t row = top_left.row; row <= bottom_right.row; ++row) {
    const std::int64_t first = layout.CellToIndex(image, {top_left.col, row});
    const std::int64_t last = layout.CellToIndex(image, {bottom_right.col, row}) + image.CellBytes() - 1;
    FeedBytes(crc, image, first, last);
  }
  return crc.GetCRC();
}

}  // namespace zembrix
