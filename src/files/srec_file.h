// Motorola S-record image files (S19, S28, S37): loading into and saving from a memory image, with the
// same placement rules as Intel HEX: a data byte goes to its address used as byte index.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/text_lines.h"
#include "image/memory_image.h"

namespace zembrix {

// Loads S-record text into the image. Every line is checked first (S0 header, S1/S2/S3 data, S5/S6
// record count, S7/S8/S9 start address; empty lines are skipped); only a file without fault changes the
// image, which is then reset to its fill pattern, grown to hold the highest byte, and given each data
// byte. `swap` exchanges the pairs of a 16-bit image as the HEX loader does, `start_count` as there.
// Raises EFileFormatError naming the line for a bad record or a text without data records, and the size
// refusals of the HEX loader; in every case the image is unchanged.
void LoadSRecordText(std::string_view text, MemoryImage& image, bool swap, std::int64_t start_count = 0);
// The same from a stream of text read through one buffer of `buffer_bytes`, parsing as it comes, so that
// the text never sits in memory whole; `path` names it in the errors (a text over 1 GiB or an overlong
// line: EFileError). The file loader reads the file so; "-" is standard input.
void LoadSRecordStream(const TextSource& source, const std::string& path, MemoryImage& image, bool swap,
                       std::int64_t start_count, std::size_t buffer_bytes = std::size_t{1} << 20);
void LoadSRecordFile(const std::string& path, MemoryImage& image, bool swap, std::int64_t start_count = 0);

// The S-record text of the image: an S0 header, data records of 16 bytes at BegAddr + byte index with
// the shortest address field that holds the highest address (S1, S2 or S3), the record count (S5 or S6)
// and the matching end record (S9, S8 or S7), LF line ends. The exchange as in the HEX writer.
void WriteSRecordText(const MemoryImage& image, bool swap, const std::function<void(std::string_view)>& sink);
void SaveSRecordFile(const std::string& path, const MemoryImage& image, bool swap);

}  // namespace zembrix
