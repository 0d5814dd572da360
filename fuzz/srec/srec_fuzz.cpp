// Fuzzes the S-record reader. Beyond not crashing it checks two promises: a refused file leaves the image
// exactly as it was, and an accepted one saves to text that loads back to the same bytes.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "../image_fuzz.h"
#include "files/srec_file.h"

using zembrix::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the image's shape: cell size, exchange and the erased pattern.
  const std::uint8_t shape = data[0];
  const std::string_view text = zembrix::fuzz::FileBytes(data, size);
  zembrix::MemoryImage image = zembrix::fuzz::ShapedImage(shape);
  const bool swap = (shape & 2) != 0;
  const std::vector<std::uint8_t> before = image.Store();

  try {
    zembrix::LoadSRecordText(text, image, swap);
  } catch (const std::exception&) {
    Check(image.Store() == before);
    return 0;
  }
  if (image.DataCount() > (1 << 20)) return 0;  // keep the round trip cheap

  std::string saved;
  zembrix::WriteSRecordText(image, swap, [&](std::string_view piece) { saved.append(piece); });
  zembrix::fuzz::CheckRoundTrip(image, saved, [&](std::string_view saved_text, zembrix::MemoryImage& back) {
    zembrix::LoadSRecordText(saved_text, back, swap);
  });
  return 0;
}
