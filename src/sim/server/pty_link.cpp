// Pseudo-terminal creation and the symbolic link that names its slave.
#include "sim/server/pty_link.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace zembrix {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadLink(const std::filesystem::path& path) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(path, error);
  return error ? std::string() : target.string();
}

// Puts the link in place: created fresh when nothing is there, else renamed over an old link of ours so
// that the path never goes missing or points anywhere else in between.
void PlaceLink(const std::filesystem::path& link_path, const std::string& slave_name) {
  struct stat st {};
  if (::lstat(link_path.c_str(), &st) != 0) {
    if (errno != ENOENT) Fail("Cannot use " + link_path.string());
    if (::symlink(slave_name.c_str(), link_path.c_str()) != 0)
      Fail("Cannot create link " + link_path.string());
    return;
  }
  if (!S_ISLNK(st.st_mode) || !IsPseudoTerminalTarget(ReadLink(link_path))) {
    throw std::runtime_error("Refusing to replace " + link_path.string() +
                             ": it is not a link to a pseudo-terminal left by zembrix-sim");
  }
  const std::string temp = link_path.string() + ".zembrix-sim-" + std::to_string(::getpid());
  ::unlink(temp.c_str());
  if (::symlink(slave_name.c_str(), temp.c_str()) != 0) Fail("Cannot create link " + temp);
  if (::rename(temp.c_str(), link_path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    Fail("Cannot replace " + link_path.string());
  }
}

}  // namespace

bool IsPseudoTerminalTarget(const std::string& target) {
  return target.starts_with("/dev/pts/") || target.starts_with("/dev/ttyp") || target.starts_with("/dev/pty");
}

PtyLink::PtyLink(std::filesystem::path link_path) : link_path_(std::move(link_path)) {
  master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master_fd_ < 0) Fail("Cannot open a pseudo-terminal");
  try {
    if (::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0) Fail("Cannot unlock the pseudo-terminal");
    const char* name = ::ptsname(master_fd_);
    if (name == nullptr) Fail("Cannot name the pseudo-terminal");
    slave_name_ = name;
    // Raw from the start: a fresh pty echoes and translates line ends until the host configures it.
    const int slave = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) Fail("Cannot open " + slave_name_);
    termios tio{};
    if (::tcgetattr(slave, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::close(slave);
    const int flags = ::fcntl(master_fd_, F_GETFL);
    if (flags < 0 || ::fcntl(master_fd_, F_SETFL, flags | O_NONBLOCK) != 0)
      Fail("Cannot set up the pseudo-terminal");
    PlaceLink(link_path_, slave_name_);
  } catch (...) {
    ::close(master_fd_);
    throw;
  }
}

PtyLink::~PtyLink() {
  if (ReadLink(link_path_) == slave_name_) ::unlink(link_path_.c_str());
  ::close(master_fd_);
}

}  // namespace zembrix
