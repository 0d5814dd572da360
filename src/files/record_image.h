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
  // above 0. `expected_bytes` is a guess of the data to come, so that the store is seldom moved.
  RecordImageBuilder(const MemoryImage& image, bool swap, std::size_t expected_bytes,
                     std::int64_t start_count)
      : image_(image),
        exchange_(swap && image.IsWord()),
        used_(start_count > 0 ? start_count : image.DataCount()) {
    // Memory that is reserved but never written costs nothing.
    store_.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(
        static_cast<std::int64_t>(expected_bytes), used_, MemoryImage::kMaxDataCount)));
    Grow(static_cast<std::size_t>(used_));
  }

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
        Grow(static_cast<std::size_t>(std::min<std::int64_t>(step, MemoryImage::kMaxDataCount)));
      }
    }
    const auto at = static_cast<std::size_t>(first);
    if (!exchange_) {
      // The usual record of sixteen gets a fixed-size copy, which compiles to two moves.
      if (count == 16) {
        std::memcpy(store_.data() + at, data, 16);
      } else {
        std::memcpy(store_.data() + at, data, count);
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i) store_[i % 2 == 0 ? at + i + 1 : at + i - 1] = data[i];
  }

  // Whether any data was placed.
  bool Placed() const { return highest_ >= 0; }

  // Hands the store to the image, or raises the remembered refusal (EFileTooLong, "Grid Too Large").
  void Finish(MemoryImage& image) {
    if (too_long_) throw EFileTooLong();
    if (too_large_) throw EInvalidGridOperation("Grid Too Large");
    store_.resize(static_cast<std::size_t>(used_));
    image.SetStore(std::move(store_));
  }

 private:
  // Grows the store to `count` bytes with the erased pattern of the image (by index parity).
  void Grow(std::size_t count) {
    const std::size_t old_count = store_.size();
    store_.resize(count, image_.FillByte(0));
    if (image_.FillByte(0) != image_.FillByte(1)) {
      for (std::size_t i = old_count | 1; i < count; i += 2) store_[i] = image_.FillByte(1);
    }
  }

  const MemoryImage& image_;
  const bool exchange_;
  std::vector<std::uint8_t> store_;
  std::int64_t used_;  // the image's size after the load
  std::int64_t lowest_ = INT64_MAX;
  std::int64_t highest_ = -1;
  bool too_long_ = false;
  bool too_large_ = false;
};

}  // namespace zembrix
