// What the image file harnesses share: a broken promise aborts (the fuzzer reports it as a crash), the
// first input byte shapes the image the rest loads into, and an accepted text file has to save to text
// that loads back to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "image/memory_image.h"

namespace zembrix::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The file after the shape byte (the caller has made sure the input is not empty).
inline std::string_view FileBytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data + 1), size - 1};
}

// An image shaped by shape: its bit 0 asks for word cells, bit 2 for the 0x3FFF erased pattern, the bits
// from 3 up for that many more cells than one (bit 1 is the caller's: the exchange). Cell 0 holds a mark,
// so a refused file that touches the image shows.
inline MemoryImage ShapedImage(std::uint8_t shape) {
  MemoryImage image;
  image.SetDataSize(shape & 1 ? DataSize::dsWord : DataSize::dsByte);
  image.SetDefaultData(shape & 4 ? 0x3FFF : 0xFFFF);
  image.SetDataCount(1 + (shape >> 3));
  image.SetByte(0, 0x5A);
  return image;
}

// Loads the saved text of an accepted image into a fresh image of the same shape and checks that it
// holds the same bytes. load throws on a refused text, which the fuzzer reports.
inline void CheckRoundTrip(const MemoryImage& image, const std::string& saved,
                           const std::function<void(std::string_view, MemoryImage&)>& load) {
  MemoryImage back;
  back.SetDataSize(image.GetDataSize());
  back.SetDefaultData(image.DefaultData());
  back.SetDataCount(1);
  load(saved, back);
  // The exchange may complete an odd-length word image with one fill byte.
  Check(back.DataCount() >= image.DataCount() && back.DataCount() <= image.DataCount() + 1);
  Check(std::vector<std::uint8_t>(back.Store().begin(), back.Store().begin() + image.DataCount()) ==
        image.Store());
}

}  // namespace zembrix::fuzz
