// The temporary-file-and-rename protocol of every save.
#include "files/atomic_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// The temporary files of the saves under way, for the signal handler: fixed slots of copies made with
// malloc, so that the handler touches nothing but the slots and unlink.
constexpr std::size_t kTemporarySlots = 64;
std::atomic<char*> g_temporaries[kTemporarySlots];
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[3];

void RemoveTemporariesOnSignal(int signal_number) {
  for (std::atomic<char*>& slot : g_temporaries) {
    if (char* path = slot.exchange(nullptr)) ::unlink(path);  // the copy is left: free is not signal-safe
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (kCleanedSignals[i] != signal_number) continue;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_handler != SIG_DFL) {
      if (previous.sa_flags & SA_SIGINFO) return;  // not installed over such handlers, see below
      previous.sa_handler(signal_number);
      return;
    }
    ::sigaction(signal_number, &previous, nullptr);
    ::raise(signal_number);
  }
}

// Installed over the default disposition only: a program that handles these signals itself (the
// simulator's server) keeps its handler, and the handler here calls an earlier plain one after its work.
// An ignored signal stays ignored (nohup, a script's background job): it ends nothing, so the save must
// go on with its temporary file. Looked at again before every save, because a signal set back to its
// default after the first save (a forked child does that) would otherwise end the program without the
// clean-up.
void InstallSignalCleanup() {
  static std::mutex installing;
  const std::lock_guard<std::mutex> lock(installing);
  for (std::size_t i = 0; i < 3; ++i) {
    struct sigaction current {};
    ::sigaction(kCleanedSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler == SIG_IGN) continue;
    if (current.sa_handler == RemoveTemporariesOnSignal) continue;
    g_previous[i] = current;
    struct sigaction cleanup {};
    cleanup.sa_handler = RemoveTemporariesOnSignal;
    sigemptyset(&cleanup.sa_mask);
    cleanup.sa_flags = SA_RESTART;
    ::sigaction(kCleanedSignals[i], &cleanup, nullptr);
  }
}

void RegisterTemporary(const std::string& path) {
  InstallSignalCleanup();
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) return;
  for (std::atomic<char*>& slot : g_temporaries) {
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return;
  }
  std::free(copy);  // more saves under way than slots: this one is not cleaned up on a signal
}

void UnregisterTemporary(const std::string& path) {
  for (std::atomic<char*>& slot : g_temporaries) {
    char* current = slot.load();
    if (current != nullptr && path == current && slot.compare_exchange_strong(current, nullptr)) {
      std::free(current);
      return;
    }
  }
}

thread_local SaveGroup* t_save_group = nullptr;

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string target)
    : target_(std::move(target)), real_target_(ResolveTarget(target_)) {
  if (target_ == kStandardStream) {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw EFileError(FileErrorText("create", target_, errno));
    fd_ = UniqueFd(fd);
    in_place_ = true;
    return;
  }
  struct stat existing {};
  const bool exists = ::stat(real_target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) throw EFileError(FileErrorText("create", target_, EISDIR));
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device, FIFO, socket or terminal: renaming a file over it would destroy it, not write to it.
    const int fd = ::open(real_target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw EFileError(FileErrorText("create", target_, errno));
    fd_ = UniqueFd(fd);
    in_place_ = true;
    return;
  }

  const std::string prefix = DirectoryOf(real_target_) + "." + BaseNameOf(real_target_) + ".tmp-";
  for (int attempt = 0;; ++attempt) {
    temp_path_ = prefix + UniqueSuffix();
    // 0666 lets the umask decide the mode of a new file, as for any file the user creates.
    const int fd = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = UniqueFd(fd);
      RegisterTemporary(temp_path_);
      break;
    }
    if (errno == EEXIST && attempt < 100) continue;
    const int error = errno;
    temp_path_.clear();
    throw EFileError(FileErrorText("create", target_, error));
  }
  // A replaced file keeps its permissions, and its owner where the program may give it away.
  if (exists) {
    if (::geteuid() == 0) (void)::fchown(fd_.Get(), existing.st_uid, existing.st_gid);
    (void)::fchmod(fd_.Get(), existing.st_mode & 07777);
  }
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!committed_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
  fd_ = UniqueFd();
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    UnregisterTemporary(temp_path_);
  }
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
  if (in_place_) {
    if (::close(fd_.Release()) != 0 && errno != EINTR)
      throw EFileError(FileErrorText("write", target_, errno));
    committed_ = true;
    return;
  }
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
  if (SaveGroup* group = SaveGroup::Current()) {
    // Complete beside the target; the group puts it in place with the others.
    group->staged_.push_back({temp_path_, real_target_, target_});
    committed_ = true;
    temp_path_.clear();
    return;
  }
  if (::rename(temp_path_.c_str(), real_target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    throw EFileError(FileErrorText("create", target_, error));
  }
  UnregisterTemporary(temp_path_);
  committed_ = true;
  temp_path_.clear();
}

SaveGroup::SaveGroup() : outer_(t_save_group) {
  t_save_group = this;
}

SaveGroup::~SaveGroup() {
  t_save_group = outer_;
  for (const Staged& staged : staged_) {
    ::unlink(staged.temp_path.c_str());
    UnregisterTemporary(staged.temp_path);
  }
}

SaveGroup* SaveGroup::Current() {
  return t_save_group;
}

void SaveGroup::CommitAll() {
  while (!staged_.empty()) {
    const Staged& staged = staged_.front();
    if (::rename(staged.temp_path.c_str(), staged.real_target.c_str()) != 0)
      throw EFileError(FileErrorText("create", staged.target, errno));  // the rest are removed
    UnregisterTemporary(staged.temp_path);
    staged_.erase(staged_.begin());
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer(path);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace zembrix
