// Reading image files from disk: opening with clear errors and reading with the system's reasons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix {

// An open file descriptor, closed when the owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int Get() const { return fd_; }
  int Release();

 private:
  int fd_ = -1;
};

// The name that means standard input (for reading) or standard output (for writing).
inline constexpr std::string_view kStandardStream = "-";

// Opens an existing file for reading ("-": standard input); a missing file, a directory or a refused
// access raise EFileError.
UniqueFd OpenForReading(const std::string& path);

// Up to `limit` bytes from the current position of a regular file without moving that position; 0 for
// any other kind of file or on a failure.
std::size_t PeekRegularFile(int fd, std::uint8_t* out, std::size_t limit);

// Size of an open file when it is a regular file, otherwise -1 (a pipe or a terminal).
std::int64_t RegularFileSize(int fd, const std::string& path);

// Reads up to `limit` bytes from the current position into `out` (from out[0]); returns the count read,
// which is below `limit` only at the end of the file. A failing read raises EFileError.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* out, std::size_t limit);

}  // namespace zembrix
