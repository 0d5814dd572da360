// Raw binary image files: the byte store written out verbatim, no header, no address, no exchange.
#pragma once

#include <string>

#include "image/memory_image.h"

namespace zembrix {

// Replaces the image's bytes with the file's, fitted to the current DataCount: a short file is padded
// with 0xFF (whatever DefaultData is), a long one is cut. The image never changes size. A file over
// 16 MiB raises EFileTooLong, an unreadable one EFileError; either way the image is unchanged.
void LoadBinFile(const std::string& path, MemoryImage& image);

// Writes the DataCount bytes of the store in store order, replacing the file only when all is written.
void SaveBinFile(const std::string& path, const MemoryImage& image);

}  // namespace zembrix
