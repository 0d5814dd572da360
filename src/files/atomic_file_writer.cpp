// The temporary-file-and-rename protocol of every save.
#include "files/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "files/file_errors.h"

namespace zembrix {
namespace {

// The destination that a save replaces: the target itself, or the file a symbolic link points to, so that
// saving through a link keeps the link.
std::string ResolveTarget(const std::string& target) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) return resolved;
  }
  return target;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string target)
    : target_(std::move(target)), real_target_(ResolveTarget(target_)) {
  struct stat existing {};
  const bool exists = ::stat(real_target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw EFileError(FileErrorText("create", target_, EISDIR));

  const std::string prefix = DirectoryOf(real_target_) + "." + BaseNameOf(real_target_) + ".tmp-";
  for (int attempt = 0;; ++attempt) {
    temp_path_ = prefix + UniqueSuffix();
    // 0666 lets the umask decide the mode of a new file, as for any file the user creates.
    const int fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = UniqueFd(fd);
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    const int error = errno;
    temp_path_.clear();
    throw EFileError(FileErrorText("create", target_, error));
  }
  // A replaced file keeps its permissions.
  if (exists) (void)::fchmod(fd_.Get(), existing.st_mode & 07777);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
  fd_ = UniqueFd();
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

void AtomicFileWriter::Write(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_.Get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Discard();
      throw EFileError(FileErrorText("write", target_, error));
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
#ifdef __linux__
  // Start putting this piece on the disk now, so that the flush in Commit has little left to wait for.
  (void)::sync_file_range(fd_.Get(), static_cast<off_t>(written_), static_cast<off_t>(bytes.size()),
                          SYNC_FILE_RANGE_WRITE);
#endif
  written_ += bytes.size();
}

void AtomicFileWriter::Commit() {
  if (fd_.Get() < 0) throw EFileError(FileErrorText("write", target_, EBADF));
  // Data first on the disk, then the name: a crash in between leaves the old file, never a torn one.
  if (::fsync(fd_.Get()) != 0 && errno != EINVAL && errno != EROFS) {
    const int error = errno;
    Discard();
    throw EFileError(FileErrorText("write", target_, error));
  }
  if (::close(fd_.Release()) != 0) {
    const int error = errno;
    Discard();
    throw EFileError(FileErrorText("write", target_, error));
  }
  if (::rename(temp_path_.c_str(), real_target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw EFileError(FileErrorText("create", target_, error));
  }
  committed_ = true;
  temp_path_.clear();
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace zembrix
