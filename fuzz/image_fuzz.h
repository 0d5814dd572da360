// What the image file harnesses share: a broken promise aborts (the fuzzer reports it as a crash), the
// first input byte shapes the image the rest loads into, and an accepted text file has to save to text
// that loads back to the same bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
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
  const std::vector<std::uint8_t> loaded = back.Bytes();
  Check(std::vector<std::uint8_t>(loaded.begin(), loaded.begin() + image.DataCount()) == image.Bytes());
}

// One input of a text format's harness: the first byte shapes the image (cell size, exchange, erased
// pattern), load reads the rest into it; a refused file must leave the image exactly as it was, and an
// accepted one must save to text that loads back to the same bytes.
inline int FuzzTextFormat(const std::uint8_t* data, std::size_t size,
                          const std::function<void(std::string_view, MemoryImage&, bool)>& load,
                          const std::function<std::string(const MemoryImage&, bool)>& save) {
  if (size == 0) return 0;
  const std::uint8_t shape = data[0];
  MemoryImage image = ShapedImage(shape);
  const bool swap = (shape & 2) != 0;
  const std::vector<std::uint8_t> before = image.Bytes();
  try {
    load(FileBytes(data, size), image, swap);
  } catch (const std::exception&) {
    Check(image.Bytes() == before);
    return 0;
  }
  if (image.DataCount() > (1 << 20)) return 0;  // keep the round trip cheap
  CheckRoundTrip(image, save(image, swap),
                 [&](std::string_view saved, MemoryImage& back) { load(saved, back, swap); });
  return 0;
}

}  // namespace zembrix::fuzz
