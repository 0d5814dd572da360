// Raw binary image files: the byte store written out verbatim, no header, no address; the two bytes of
// each pair exchanged on request, for word memories that a toolchain writes low byte first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/memory_image.h"

namespace zembrix {

// How a binary file fills the image.
struct BinaryLoadShape {
  // The image's byte count after the load: 0 keeps DataCount (a short file is padded with 0xFF, a long
  // one cut); kFileLength takes the file's own length (an empty file gives one erased byte); any other
  // count makes the image that long.
  std::int64_t count = 0;
  // A 16-bit image takes the two bytes of each pair in the other order.
  bool exchange_pairs = false;
  // With count 0: a file longer than the image grows it to the file's length instead of being cut.
  bool grow = false;
};
inline constexpr std::int64_t kFileLength = -1;

// Replaces the image's bytes with the file's, shaped as above; padding is 0xFF whatever DefaultData is.
// The file is read once, straight into the new store. A file over 16 MiB raises EFileTooLong, an
// unreadable one EFileError; either way the image is unchanged. "-" is standard input.
void LoadBinFile(const std::string& path, MemoryImage& image, const BinaryLoadShape& shape = {});

// The same for bytes already in memory (a stream that had to be read whole to tell its format).
void LoadBinBytes(std::string_view bytes, MemoryImage& image, const BinaryLoadShape& shape = {});

// Writes the DataCount bytes of the store in store order (with `exchange_pairs` on a 16-bit image, each
// pair the other way round, an odd last byte completed with its fill byte), replacing the file only when
// all is written.
void SaveBinFile(const std::string& path, const MemoryImage& image, bool exchange_pairs = false);

}  // namespace zembrix
