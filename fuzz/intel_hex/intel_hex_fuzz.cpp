// Fuzzes the Intel HEX reader: beyond not crashing, a refused file leaves the image exactly as it was, and
// an accepted one saves to text that loads back to the same bytes.
#include <cstdint>
#include <string_view>

#include "../image_fuzz.h"
#include "files/intel_hex_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zembrix::fuzz::FuzzTextFormat(
      data, size,
      [](std::string_view text, zembrix::MemoryImage& image, bool swap) {
        zembrix::LoadHexText(text, image, swap);
      },
      [](const zembrix::MemoryImage& image, bool swap) { return zembrix::RenderHexText(image, swap); });
}
