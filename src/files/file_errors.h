// Exceptions of the image file readers and writers. Each carries the text the user sees.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "text/translate.h"

namespace zembrix {

// A file that cannot be opened, created, read or written; the text names the file and the system's reason.
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed Intel HEX line; the text quotes the line. Raised before the image is touched.
class EHexFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A malformed S-record line or ELF file; the text names the file's fault. Raised before the image is
// touched.
class EFileFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A load refused for its size ("File longer than 16 777 216 Byte!"); the image is unchanged. The window
// shows it with the error icon, the command line as a failure.
class EFileTooLong : public std::runtime_error {
 public:
  EFileTooLong() : std::runtime_error(Tr(kMessage)) {}
  static constexpr const char* kMessage = TrMark("File longer than 16 777 216 Byte!");
};

// The largest binary file and the largest span of a HEX file that the loaders accept.
inline constexpr std::int64_t kMaxImageFileBytes = 16'777'216;

// "Cannot open file "x". No such file or directory" and its kin for create, read and write.
std::string FileErrorText(const char* verb, const std::string& path, int error_number);

}  // namespace zembrix
