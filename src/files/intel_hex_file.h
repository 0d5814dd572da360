// Intel HEX image files: loading into and saving from a memory image.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "image/memory_image.h"

namespace zembrix {

// Loads HEX text into the image. Every line is checked first; only a file without fault changes the
// image, which is then reset to its fill pattern, grown to hold the highest byte when needed, and given
// each data byte at its file address used as byte index. With `swap` on a 16-bit image the two bytes of
// each pair (by position in the record) are exchanged. Raises EHexFormatError for a bad line, EFileTooLong
// for data spanning more than 16 MiB or lying at 0x80000000 or above, EInvalidGridOperation when the
// image cannot grow that far; in every case the image is unchanged. A `start_count` above 0 is the size
// the load starts from instead of DataCount, so that a fresh image is built once, not twice.
void LoadHexText(std::string_view text, MemoryImage& image, bool swap, std::int64_t start_count = 0);

// Reads the file in large pieces, parsing as it goes, and loads it as above; an unreadable file or a
// failing read raises EFileError, with the image unchanged. "-" is standard input.
void LoadHexFile(const std::string& path, MemoryImage& image, bool swap, std::int64_t start_count = 0);

// Produces the HEX text of the image: 16-byte data records at BegAddr + byte index, an extended linear
// address record whenever the upper 16 bits change, no record crossing a 64 KiB boundary, CR LF line ends,
// and the end record without a line end. With `swap` on a 16-bit image the pairs are exchanged exactly as
// the loader exchanges them, so a file loaded and saved again comes back byte for byte. The text is handed
// to `sink` in large pieces. Raises EFileError when an address would reach 0x80000000, before any output.
void WriteHexText(const MemoryImage& image, bool swap, const std::function<void(std::string_view)>& sink);
std::string RenderHexText(const MemoryImage& image, bool swap);

// Writes the HEX text to the file, replacing it only when all is written.
void SaveHexFile(const std::string& path, const MemoryImage& image, bool swap);

}  // namespace zembrix
