// Opening and reading files with the system's own error texts, in as few read calls as the kernel allows.
#include "files/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "files/file_errors.h"
#include "text/translate.h"

namespace zembrix {

std::string FileErrorText(const char* verb, const std::string& path, int error_number) {
  // One whole sentence per verb, so that each language can word it as a sentence.
  const std::string_view which = verb;
  const char* pattern = which == "open"     ? TrMark("Cannot open file \"%s\". %s")
                        : which == "read"   ? TrMark("Cannot read file \"%s\". %s")
                        : which == "create" ? TrMark("Cannot create file \"%s\". %s")
                                            : TrMark("Cannot write file \"%s\". %s");
  return TrFormat(pattern, {path, std::strerror(error_number)});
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
    fd = path == kStandardStream ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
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

std::size_t PeekRegularFile(int fd, std::uint8_t* out, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0) return 0;
  ssize_t got;
  do {
    got = ::pread(fd, out, limit, at);
  } while (got < 0 && errno == EINTR);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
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

}  // namespace zembrix
