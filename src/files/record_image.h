// The image that a record file (Intel HEX, S-record, ELF) builds: data placed at its address used as
// byte index, beside the image, which takes the result only once the whole file was good. Shared by the
// readers of every format that carries addresses, so that they grow, exchange and refuse alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/file_errors.h"
#include "image/memory_image.h"

namespace zembrix {

class RecordImageBuilder {
 public:
  // Addresses from here on cannot be stored (the image's byte index is a signed 32-bit number).
  static constexpr std::int64_t kFirstRefusedAddress = 0x80000000;

  // Starts from `image`'s fill pattern over its DataCount bytes, or over `start_count` bytes when that is
  // above 0; only the pages that data lands in are ever made.
  RecordImageBuilder(const MemoryImage& image, bool swap, std::int64_t start_count)
      : image_(image),
        exchange_(swap && image.IsWord()),
        used_(start_count > 0 ? start_count : image.DataCount()),
        store_(static_cast<std::size_t>(used_), image.DefaultData()) {}

  // Puts `count` bytes at `first`. With the exchange on, the two bytes of each pair (by position in
  // `data`) change places. A size refusal is remembered, not raised at once, so that a bad record
  // further on is still the error reported.
  void Place(std::int64_t first, const std::uint8_t* data, std::size_t count) {
    if (count == 0 || too_long_) return;
    // Checked before the end is computed: a 64-bit ELF address near the top would overflow it.
    if (first < 0 || first >= kFirstRefusedAddress ||
        count > static_cast<std::uint64_t>(kFirstRefusedAddress - first)) {
      too_long_ = true;
      return;
    }
    const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
    lowest_ = std::min(lowest_, first);
    highest_ = std::max(highest_, last);
    if (highest_ - lowest_ + 1 > kMaxImageFileBytes) {
      too_long_ = true;
      return;
    }
    if (too_large_) return;
    // The exchange moves the last byte of an odd-length record one up; the image grows to keep it.
    const std::int64_t placed_last = exchange_ && count % 2 != 0 ? last + 1 : last;
    if (placed_last >= used_) {
      if (placed_last + 1 > MemoryImage::kMaxDataCount) {
        too_large_ = true;
        return;
      }
      used_ = placed_last + 1;
      // The store runs ahead of the image's size in steps, so that a file of ascending records does not
      // resize it for every record; the step is cut off at the end.
      if (used_ > static_cast<std::int64_t>(store_.size())) {
        const std::int64_t step =
            std::max<std::int64_t>(used_, static_cast<std::int64_t>(store_.size()) + (1 << 20));
        store_.Resize(static_cast<std::size_t>(std::min<std::int64_t>(step, MemoryImage::kMaxDataCount)),
                      image_.DefaultData());
      }
    }
    const auto at = static_cast<std::size_t>(first);
    if (!exchange_) {
      // The usual record of sixteen within one page gets a fixed-size copy, which compiles to two moves.
      if (count == 16) {
        if (std::uint8_t* out = store_.WritableInPage(at, 16)) {
          std::memcpy(out, data, 16);
          return;
        }
      }
      store_.CopyIn(at, data, count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) store_.Set(i % 2 == 0 ? at + i + 1 : at + i - 1, data[i]);
  }

  // Whether any data was placed.
  bool Placed() const { return highest_ >= 0; }

  // Hands the store to the image, or raises the remembered refusal (EFileTooLong, "Grid Too Large").
  void Finish(MemoryImage& image) {
    if (too_long_) throw EFileTooLong();
    if (too_large_) throw EInvalidGridOperation("Grid Too Large");
    store_.Resize(static_cast<std::size_t>(used_), image_.DefaultData());
    image.SetStore(std::move(store_));
  }

 private:
  const MemoryImage& image_;
  const bool exchange_;
  std::int64_t used_;  // the image's size after the load
  PageStore store_;
  std::int64_t lowest_ = INT64_MAX;
  std::int64_t highest_ = -1;
  bool too_long_ = false;
  bool too_large_ = false;
};

}  // namespace zembrix
