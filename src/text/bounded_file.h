// Reading a whole file that the program keeps or is given as a regular file (a state file, a catalogue
// file, the settings): only a regular file is read, so that a FIFO cannot block the start, and only up to
// what such a file can hold, so that a huge or sparse file cannot fill memory. Checked by size before the
// first byte and by a running count while reading (the file may grow meanwhile).
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace zembrix {

// The file's text is not to be had; what() names the file and the cause in plain words.
class EBoundedFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws EBoundedFileError when the file is missing, not a regular file, longer than most_bytes or fails
// to read. what names the kind of file in the message ("chip state file").
std::string ReadBoundedFile(const std::filesystem::path& path, std::size_t most_bytes, const char* what);

// Throws EBoundedFileError as above when an existing path is not a regular file or is longer than
// most_bytes; a missing path passes.
void CheckBoundedFile(const std::filesystem::path& path, std::size_t most_bytes, const char* what);

}  // namespace zembrix
