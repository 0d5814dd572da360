// Bounded reading of whole regular files.
#include "text/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/translate.h"

namespace zembrix {
namespace {

[[noreturn]] void Refuse(const char* format, const std::filesystem::path& path, const char* what,
                         std::string_view detail = {}) {
  throw EBoundedFileError(TrFormat(format, {Tr(what), path.string(), detail}));
}

void CheckStatus(const struct stat& info, const std::filesystem::path& path, std::size_t most_bytes,
                 const char* what) {
  if (!S_ISREG(info.st_mode))
    Refuse(TrMark("The %s %s is not a regular file (a FIFO, a device or a directory): name a regular file"),
           path, what);
  if (static_cast<std::uint64_t>(info.st_size) > most_bytes)
    Refuse(TrMark("The %s %s is larger than any such file can be (%s bytes at most)"), path, what,
           std::to_string(most_bytes));
}

}  // namespace

void CheckBoundedFile(const std::filesystem::path& path, std::size_t most_bytes, const char* what) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  CheckStatus(info, path, most_bytes, what);
}

std::string ReadBoundedFile(const std::filesystem::path& path, std::size_t most_bytes, const char* what) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Refuse(TrMark("Cannot read the %s %s: %s"), path, what, std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) Refuse(TrMark("Cannot read the %s %s: %s"), path, what, std::strerror(errno));
  CheckStatus(info, path, most_bytes, what);
  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) {
      if (got > most_bytes)
        Refuse(TrMark("The %s %s is larger than any such file can be (%s bytes at most)"), path, what,
               std::to_string(most_bytes));
      text.resize(std::min(most_bytes + 1, text.size() * 2));
    }
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Refuse(TrMark("Cannot read the %s %s: %s"), path, what, std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

}  // namespace zembrix
