// Range field checks, the image's range for the fields, and "Update grid range".
#include "image/range_fields.h"

#include <limits>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

std::int32_t ClampToInt32(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

RangeExitResult Warning(const char* text) {
  RangeExitResult result;
  result.warning = text;
  return result;
}

}  // namespace

RangeExitResult ExitBeginOrEnd(std::int32_t begin, std::int32_t end, std::int32_t count) {
  if (begin > end) return Warning(kBeginAboveEnd);
  const std::int64_t cells = std::int64_t{end} - begin + 1;
  RangeExitResult result;
  if (cells != count) result.new_count = ClampToInt32(cells);
  return result;
}

RangeExitResult ExitCount(std::int32_t begin, std::int32_t end, std::int32_t count,
                          std::int32_t end_max_value) {
  const std::int64_t last = std::int64_t{begin} + count - 1;
  if (last > end_max_value || count < 1) return Warning(kValueOutOfRange);
  RangeExitResult result;
  if (last != end) result.new_end = static_cast<std::int32_t>(last);
  return result;
}

GridRange ShowGridRange(const MemoryImage& image) {
  const std::int64_t begin = image.BegAddr();
  return {begin, begin + image.CellCount() - 1};
}

void UpdateGridRange(MemoryImage& image, std::int64_t begin, std::int64_t end) {
  if (end < begin) throw ERangeFieldError(kBeginAboveEnd);
  if (begin < 0 || begin > std::numeric_limits<std::uint32_t>::max())
    throw ERangeFieldError(kValueOutOfRange);
  const std::int64_t bytes = (end - begin + 1) * image.CellBytes();
  if (bytes > MemoryImage::kMaxDataCount) throw EInvalidGridOperation("Grid Too Large");
  image.SetDataCount(static_cast<std::int32_t>(bytes));
  image.SetBegAddr(static_cast<std::uint32_t>(begin));
}

}  // namespace zembrix
