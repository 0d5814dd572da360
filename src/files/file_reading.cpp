// Opening and reading files with the system's own error texts, in as few read calls as the kernel allows.
#include "files/file_reading.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "files/file_errors.h"

namespace zembrix {

std::string FileErrorText(const char* verb, const std::string& path, int error_number) {
  return std::string("Cannot ") + verb + " file \"" + path + "\". " + std::strerror(error_number);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

UniqueFd OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EFileError(FileErrorText("open", path, errno));
  UniqueFd file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EFileError(FileErrorText("open", path, errno));
  if (S_ISDIR(info.st_mode)) throw EFileError(FileErrorText("open", path, EISDIR));
  return file;
}

std::int64_t RegularFileSize(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EFileError(FileErrorText("read", path, errno));
  return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : -1;
}

std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* out, std::size_t limit) {
  std::size_t done = 0;
  while (done < limit) {
    const ssize_t got = ::read(fd, out + done, limit - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EFileError(FileErrorText("read", path, errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileBuffer::FileBuffer(std::size_t capacity) : capacity_(capacity) {
  if (capacity_ == 0) return;
  memory_ = ::mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory_ == MAP_FAILED) {
    memory_ = nullptr;
    capacity_ = 0;
    throw std::bad_alloc();
  }
}

FileBuffer FileBuffer::MapFile(int fd, std::size_t size, const std::string& path) {
  FileBuffer buffer;
  if (size == 0) return buffer;
  void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (memory == MAP_FAILED) throw EFileError(FileErrorText("read", path, errno));
  (void)::madvise(memory, size, MADV_SEQUENTIAL);
  buffer.memory_ = memory;
  buffer.capacity_ = size;
  buffer.size_ = size;
  return buffer;
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    if (memory_ != nullptr) ::munmap(memory_, capacity_);
    memory_ = std::exchange(other.memory_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FileBuffer::~FileBuffer() {
  if (memory_ != nullptr) ::munmap(memory_, capacity_);
}

FileBuffer ReadWholeFile(const std::string& path, std::size_t max_bytes) {
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  const auto too_long = [&] {
    return EFileError("File \"" + path + "\" is longer than " + std::to_string(max_bytes) + " bytes");
  };
  if (size >= 0) {
    if (static_cast<std::uint64_t>(size) > max_bytes) throw too_long();
    return FileBuffer::MapFile(file.Get(), static_cast<std::size_t>(size), path);
  }
  // A pipe tells its length only by being read: growing steps.
  FileBuffer buffer(std::min(std::size_t{1} << 16, max_bytes + 1));
  for (;;) {
    const std::size_t used = buffer.Size();
    buffer.SetSize(used + ReadUpTo(file.Get(), path, buffer.Data() + used, buffer.Capacity() - used));
    if (buffer.Size() > max_bytes) throw too_long();
    if (buffer.Size() < buffer.Capacity()) return buffer;
    FileBuffer larger(std::min(buffer.Capacity() * 2, max_bytes + 1));
    std::memcpy(larger.Data(), buffer.Data(), buffer.Size());
    larger.SetSize(buffer.Size());
    buffer = std::move(larger);
  }
}

}  // namespace zembrix
