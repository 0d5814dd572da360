// The rules of the "Range" fields (Begin, End, Count) and of "Update grid range". Begin and End are cell
// addresses of the active image (BegAddr is the address of its first cell), End inclusive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/memory_image.h"

namespace zembrix {

inline constexpr const char* kBeginAboveEnd = "Value Begin > End !";
inline constexpr const char* kValueOutOfRange = "Value out of range!";

// What leaving a range field (or Enter in it) leads to: a warning to show with the focus going back to
// the field, or else the partner field's new value when it differs from what it holds.
struct RangeExitResult {
  std::optional<std::string> warning;
  std::optional<std::int32_t> new_count;  // after Begin or End
  std::optional<std::int32_t> new_end;    // after Count
  bool operator==(const RangeExitResult&) const = default;
};

// Leaving Begin or End: "Value Begin > End !" when Begin > End, else Count := End - Begin + 1.
RangeExitResult ExitBeginOrEnd(std::int32_t begin, std::int32_t end, std::int32_t count);
// Leaving Count: "Value out of range!" when Count < 1 or Begin + Count - 1 exceeds End's MaxValue,
// else End := Begin + Count - 1.
RangeExitResult ExitCount(std::int32_t begin, std::int32_t end, std::int32_t count,
                          std::int32_t end_max_value);

struct GridRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool operator==(const GridRange&) const = default;
};

// The image's range for the fields: BegAddr to BegAddr + CellCount - 1.
GridRange ShowGridRange(const MemoryImage& image);

// "Update grid range": sizes the image to End - Begin + 1 cells (the bytes below the new length kept, new
// ones filled with the default pattern) and makes Begin its first address. End below Begin or a negative
// Begin is refused with ERangeFieldError and the image is unchanged; a size over the limit raises
// EInvalidGridOperation, also with the image unchanged.
void UpdateGridRange(MemoryImage& image, std::int64_t begin, std::int64_t end);

}  // namespace zembrix
