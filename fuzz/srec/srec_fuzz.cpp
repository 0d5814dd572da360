// Fuzzes the S-record reader: beyond not crashing, a refused file leaves the image exactly as it was, and
// an accepted one saves to text that loads back to the same bytes. Every load also goes through the
// stream reader with a buffer small enough that its pieces are cut inside the input, which must load or
// refuse exactly as the whole text does.
#include <cstdint>
#include <string>
#include <string_view>

#include "../image_fuzz.h"
#include "files/srec_file.h"

namespace {

// Longer than twice the longest record, so that every line of a good text fits a piece.
constexpr std::size_t kStreamBuffer = 1100;

void LoadBothWays(std::string_view text, zembrix::MemoryImage& image, bool swap) {
  zembrix::MemoryImage streamed = image;
  std::string stream_error;
  try {
    zembrix::LoadSRecordStream(zembrix::MemoryTextSource(text), "fuzz", streamed, swap, 0, kStreamBuffer);
  } catch (const std::exception& e) {
    stream_error = e.what();
  }
  try {
    zembrix::LoadSRecordText(text, image, swap);
  } catch (const std::exception& e) {
    // A line too long for the small buffer is the stream's own refusal; any other must be the same.
    zembrix::fuzz::Check(!stream_error.empty());
    zembrix::fuzz::Check(stream_error == e.what() ||
                         stream_error.find("characters: it is no") != std::string::npos);
    throw;
  }
  if (stream_error.find("characters: it is no") != std::string::npos) return;
  zembrix::fuzz::Check(stream_error.empty() && streamed.Bytes() == image.Bytes() &&
                       streamed.DataCount() == image.DataCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return zembrix::fuzz::FuzzTextFormat(
      data, size, LoadBothWays, [](const zembrix::MemoryImage& image, bool swap) {
        std::string saved;
        zembrix::WriteSRecordText(image, swap, [&](std::string_view piece) { saved.append(piece); });
        return saved;
      });
}
