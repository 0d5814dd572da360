// Fuzzes the S-record reader. Beyond not crashing it checks two promises: a refused file leaves the image
// exactly as it was, and an accepted one saves to text that loads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "files/srec_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the image's shape: cell size, exchange and the erased pattern.
  const std::uint8_t shape = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  zembrix::MemoryImage image;
  image.SetDataSize(shape & 1 ? zembrix::DataSize::dsWord : zembrix::DataSize::dsByte);
  image.SetDefaultData(shape & 4 ? 0x3FFF : 0xFFFF);
  image.SetDataCount(1 + (shape >> 3));
  image.SetByte(0, 0x5A);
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
  zembrix::MemoryImage back;
  back.SetDataSize(image.GetDataSize());
  back.SetDefaultData(image.DefaultData());
  back.SetDataCount(1);
  zembrix::LoadSRecordText(saved, back, swap);
  // The exchange may complete an odd-length word image with one fill byte.
  Check(back.DataCount() >= image.DataCount() && back.DataCount() <= image.DataCount() + 1);
  Check(std::vector<std::uint8_t>(back.Store().begin(), back.Store().begin() + image.DataCount()) ==
        image.Store());
  return 0;
}
