// Reading image files from disk: opening with clear errors and taking a whole file in one read.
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

// Opens an existing file for reading; a missing file, a directory or a refused access raise EFileError.
UniqueFd OpenForReading(const std::string& path);

// Size of an open file when it is a regular file, otherwise -1 (a pipe or a terminal).
std::int64_t RegularFileSize(int fd, const std::string& path);

// Reads up to `limit` bytes from the current position into `out` (from out[0]); returns the count read,
// which is below `limit` only at the end of the file. A failing read raises EFileError.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* out, std::size_t limit);

// A block of memory holding a file's bytes: either the file itself mapped read-only (a regular file, so
// that tens of megabytes arrive without a copy or a zero fill), or anonymous memory filled by reads (a pipe).
class FileBuffer {
 public:
  FileBuffer() = default;
  // Writable anonymous memory of `capacity` bytes, empty.
  explicit FileBuffer(std::size_t capacity);
  // The first `size` bytes of the open regular file `fd`, mapped; raises EFileError when that fails.
  static FileBuffer MapFile(int fd, std::size_t size, const std::string& path);
  FileBuffer(FileBuffer&& other) noexcept;
  FileBuffer& operator=(FileBuffer&& other) noexcept;
  FileBuffer(const FileBuffer&) = delete;
  FileBuffer& operator=(const FileBuffer&) = delete;
  ~FileBuffer();

  std::uint8_t* Data() { return static_cast<std::uint8_t*>(memory_); }
  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return size_; }
  void SetSize(std::size_t size) { size_ = size; }
  std::string_view View() const { return {static_cast<const char*>(memory_), size_}; }

 private:
  void* memory_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The whole content of a file. A file longer than `max_bytes` raises EFileError naming the limit.
FileBuffer ReadWholeFile(const std::string& path, std::size_t max_bytes);

}  // namespace zembrix
