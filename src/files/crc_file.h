// The CRC of a file's bytes as they come, without building an image: the command line's crc of a binary
// file whose image would be exactly the file, at the speed of reading it.
#pragma once

#include <cstdint>
#include <string>

#include "files/crc_models.h"

namespace zembrix {

struct FileCRC {
  std::uint32_t value = 0;
  std::uint64_t bytes = 0;  // how many were fed
};

// Reads `path` ("-": standard input) in pieces and feeds every byte. A file over 16 MiB raises
// EFileTooLong (it could not be an image either), an unreadable one EFileError.
FileCRC CRCOfFile(const TCRCModel& model, const std::string& path);

}  // namespace zembrix
