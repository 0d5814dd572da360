// The POSIX tty backend.
#include "link/posix_serial_device.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <system_error>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include "link/dcb_flags.h"
#include "link/posix_tty_settings.h"

namespace zembrix {

namespace {

[[noreturn]] void ThrowErrno(int code) {
  throw std::system_error(code, std::generic_category());
}

constexpr std::size_t kChunk = 4096;
// A wait for a byte that never comes stops holding what arrives once this much has: the caller then takes
// it and judges it, instead of the look-ahead growing for as long as the far end sends.
constexpr std::size_t kLookAheadLimit = 64 * 1024;

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll (-1 stays "no limit").
int RemainingMs(int timeout_ms, Clock::time_point start) {
  if (timeout_ms < 0) return -1;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= timeout_ms ? 0 : static_cast<int>(timeout_ms - spent);
}

// Another thread on the same device (the port's event watcher) may move waiting bytes from the kernel into
// the look-ahead while a wait sleeps in poll, which then would not wake for them; so a wait looks at the
// look-ahead again at least this often.
constexpr int kLookAheadRecheckMs = 10;

enum class PollOutcome { kDevice, kWake, kTimeout };

// Waits for events on fd or for wake_fd; the device wins when both are ready. Interrupted polls resume.
PollOutcome PollDevice(int fd, short events, int wake_fd, int timeout_ms) {
  const auto start = Clock::now();
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wake_fd, POLLIN, 0}};
    const int n = poll(fds, wake_fd >= 0 ? 2 : 1, RemainingMs(timeout_ms, start));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) return PollOutcome::kTimeout;
    // A hung-up line stays "ready" while reads give nothing: that is a failure, not data to wait on.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ThrowErrno(EIO);
    if (fds[0].revents != 0) return PollOutcome::kDevice;
    if (wake_fd >= 0 && fds[1].revents != 0) return PollOutcome::kWake;
  }
}

// One slice of a wait for input, at most kLookAheadRecheckMs long: the device's input, the wake event, the
// end of the wait's time, or nullopt when the slice ran out with time left (look at the look-ahead again).
std::optional<PollOutcome> PollInputSlice(int fd, int wake_fd, int timeout_ms, Clock::time_point start) {
  const int remaining = RemainingMs(timeout_ms, start);
  const bool last = remaining >= 0 && remaining <= kLookAheadRecheckMs;
  const PollOutcome outcome = PollDevice(fd, POLLIN, wake_fd, last ? remaining : kLookAheadRecheckMs);
  if (outcome == PollOutcome::kTimeout && !last) return std::nullopt;
  return outcome;
}

}  // namespace

std::unique_ptr<PosixSerialDevice> PosixSerialDevice::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || !isatty(fd)) {
    ::close(fd);
    throw NotATerminal{};
  }
  // Claim the line: no second opener (TIOCEXCL) and no second cooperating program (flock).
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int code = errno;
    ::close(fd);
    ThrowErrno(code);
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno == EWOULDBLOCK ? EBUSY : errno;
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    ThrowErrno(code);
  }
  try {
    return std::make_unique<PosixSerialDevice>(fd);
  } catch (...) {
    ioctl(fd, TIOCNXCL);
    ::close(fd);
    throw;
  }
}

PosixSerialDevice::PosixSerialDevice(int fd) : fd_(fd) {
  const int fl = fcntl(fd_, F_GETFL);
  if (fl < 0 || fcntl(fd_, F_SETFL, fl | O_NONBLOCK) != 0) ThrowErrno(errno);
  posix_tty::MakeRaw(fd_);
  rx_.reserve(4 * kChunk);
#if defined(__linux__) && defined(TIOCGICOUNT)
  serial_icounter_struct counts{};
  have_icount_ = ioctl(fd_, TIOCGICOUNT, &counts) == 0;
  if (have_icount_) {
    last_counts_ = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
  }
#endif
}

PosixSerialDevice::~PosixSerialDevice() {
  // The exclusive flag outlives this descriptor on a tty that stays open elsewhere (a pty's master), so
  // it is given back before closing.
  ioctl(fd_, TIOCNXCL);
  flock(fd_, LOCK_UN);
  ::close(fd_);
}

void PosixSerialDevice::Configure(const LineSettings& settings) {
  std::lock_guard lock(mutex_);
  posix_tty::ApplyLineSettings(fd_, settings);
  strip_nulls_ = (settings.flags & kFlagNull) != 0;
}

LineSettings PosixSerialDevice::ReadSettings() {
  std::lock_guard lock(mutex_);
  return posix_tty::ReadLineSettings(fd_);
}

void PosixSerialDevice::FillLookAhead() {
  if (rx_head_ > 0 && rx_head_ == rx_.size()) {
    rx_.clear();
    rx_head_ = 0;
  }
  while (LookAheadSize() < kLookAheadLimit) {
    const std::size_t old_size = rx_.size();
    rx_.resize(old_size + kChunk);
    const ssize_t n = ::read(fd_, rx_.data() + old_size, kChunk);
    if (n <= 0) {
      rx_.resize(old_size);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ThrowErrno(errno);
      return;
    }
    auto end = rx_.begin() + static_cast<std::ptrdiff_t>(old_size + n);
    if (strip_nulls_) end = std::remove(rx_.begin() + static_cast<std::ptrdiff_t>(old_size), end, 0);
    rx_.erase(end, rx_.end());
    if (static_cast<std::size_t>(n) < kChunk) return;
  }
}

std::size_t PosixSerialDevice::Read(std::span<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  std::size_t done = std::min(buffer.size(), LookAheadSize());
  if (done > 0) std::memcpy(buffer.data(), rx_.data() + rx_head_, done);
  rx_head_ += done;
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + done, buffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (done > 0) break;  // hand out what was read; the error shows at the next read
      ThrowErrno(errno);
    }
    if (n == 0) break;
    std::size_t got = static_cast<std::size_t>(n);
    if (strip_nulls_) {
      auto first = buffer.begin() + static_cast<std::ptrdiff_t>(done);
      got = static_cast<std::size_t>(std::remove(first, first + static_cast<std::ptrdiff_t>(got), 0) - first);
    }
    done += got;
  }
  return done;
}

std::size_t PosixSerialDevice::Write(std::span<const std::uint8_t> bytes) {
  for (;;) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    ThrowErrno(errno);
  }
}

std::size_t PosixSerialDevice::InputQueued() {
  std::lock_guard lock(mutex_);
  int kernel = 0;
  if (ioctl(fd_, FIONREAD, &kernel) != 0) ThrowErrno(errno);
  if (strip_nulls_ && kernel > 0) {
    // The kernel's count still holds the NULs that will be stripped: count what will be handed out.
    FillLookAhead();
    kernel = 0;
  }
  return LookAheadSize() + static_cast<std::size_t>(kernel);
}

WaitResult PosixSerialDevice::WaitReadable(int timeout_ms, int wake_fd) {
  const auto start = Clock::now();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (LookAheadSize() > 0) return WaitResult::kReady;
    }
    const auto outcome = PollInputSlice(fd_, wake_fd, timeout_ms, start);
    if (!outcome) continue;
    if (*outcome == PollOutcome::kWake) return WaitResult::kWoken;
    if (*outcome == PollOutcome::kTimeout) return WaitResult::kTimeout;
    if (!strip_nulls_) return WaitResult::kReady;
    // Only NULs may have come; they do not count as input.
    std::lock_guard lock(mutex_);
    FillLookAhead();
    if (LookAheadSize() > 0) return WaitResult::kReady;
  }
}

WaitResult PosixSerialDevice::WaitWritable(int timeout_ms, int wake_fd) {
  switch (PollDevice(fd_, POLLOUT, wake_fd, timeout_ms)) {
    case PollOutcome::kDevice:
      return WaitResult::kReady;
    case PollOutcome::kWake:
      return WaitResult::kWoken;
    case PollOutcome::kTimeout:
      break;
  }
  return WaitResult::kTimeout;
}

WaitResult PosixSerialDevice::WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) {
  const auto start = Clock::now();
  std::size_t searched = 0;  // look-ahead bytes already known not to hold value
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      const std::size_t before = rx_head_;
      FillLookAhead();
      if (rx_head_ != before) searched = 0;  // the look-ahead was compacted
      const std::uint8_t* begin = rx_.data() + rx_head_;
      const std::size_t size = LookAheadSize();
      if (searched < size && std::memchr(begin + searched, value, size - searched) != nullptr) {
        return WaitResult::kReady;
      }
      if (size >= kLookAheadLimit) return WaitResult::kReady;
      searched = size;
    }
    const auto outcome = PollInputSlice(fd_, wake_fd, timeout_ms, start);
    if (outcome == PollOutcome::kWake) return WaitResult::kWoken;
    if (outcome == PollOutcome::kTimeout) return WaitResult::kTimeout;
  }
}

void PosixSerialDevice::Purge() {
  std::lock_guard lock(mutex_);
  rx_.clear();
  rx_head_ = 0;
  if (tcflush(fd_, TCIOFLUSH) != 0) ThrowErrno(errno);
}

void PosixSerialDevice::SetModemBit(int bit, bool on) {
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0) ThrowErrno(errno);
}

void PosixSerialDevice::SetDtr(bool on) {
  SetModemBit(TIOCM_DTR, on);
}
void PosixSerialDevice::SetRts(bool on) {
  SetModemBit(TIOCM_RTS, on);
}

void PosixSerialDevice::SetBreak(bool on) {
  if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) ThrowErrno(errno);
}

std::uint32_t PosixSerialDevice::ModemStatus() {
  int lines = 0;
  if (ioctl(fd_, TIOCMGET, &lines) != 0) ThrowErrno(errno);
  std::uint32_t status = 0;
  if (lines & TIOCM_CTS) status |= kModemCts;
  if (lines & TIOCM_DSR) status |= kModemDsr;
  if (lines & TIOCM_RI) status |= kModemRing;
  if (lines & TIOCM_CD) status |= kModemRlsd;
  return status;
}

std::uint32_t PosixSerialDevice::TakeLineErrors() {
  std::uint32_t errors = 0;
#if defined(__linux__) && defined(TIOCGICOUNT)
  if (!have_icount_) return 0;
  serial_icounter_struct counts{};
  if (ioctl(fd_, TIOCGICOUNT, &counts) != 0) return 0;
  std::lock_guard lock(mutex_);
  if (counts.frame != last_counts_.frame) errors |= kErrFrame;
  if (counts.overrun != last_counts_.overrun) errors |= kErrOverrun;
  if (counts.parity != last_counts_.parity) errors |= kErrRxParity;
  if (counts.brk != last_counts_.brk) errors |= kErrBreak;
  if (counts.buf_overrun != last_counts_.buf_overrun) errors |= kErrRxOver;
  last_counts_ = {counts.frame, counts.overrun, counts.parity, counts.brk, counts.buf_overrun};
#endif
  return errors;
}

std::string AccessAdvice(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    group entry{};
    group* owner = nullptr;
    char strings[4096];
    if (getgrgid_r(info.st_gid, &entry, strings, sizeof strings, &owner) == 0 && owner != nullptr) {
      const std::string name = owner->gr_name;
      return "Permission denied: " + path + " belongs to the group \"" + name +
             "\"; join it with: sudo usermod -aG " + name + " $USER (then log in again)";
    }
  }
  return "Permission denied: join the group that owns " + path +
         " (usually dialout) with: sudo usermod -aG dialout $USER (then log in again)";
}

namespace {

std::string OwningGroup(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "dialout";
  group entry{};
  group* owner = nullptr;
  char strings[4096];
  if (getgrgid_r(info.st_gid, &entry, strings, sizeof strings, &owner) == 0 && owner != nullptr)
    return owner->gr_name;
  return "dialout";
}

std::string Lowered(const char* text) {
  std::string words = text;
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

}  // namespace

std::string PortOpenWords(const std::string& path, int code) {
  const std::string head = "Cannot open " + path + ": ";
  switch (code) {
    case -1:
      return head + "it is not a serial port";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return head + "no such device";
    case EBUSY:
      return head + "it is in use by another program";
    case EACCES:
    case EPERM: {
      const std::string group = OwningGroup(path);
      return head + "permission denied: join the group " + group + " (sudo usermod -aG " + group +
             " $USER, then log in again)";
    }
    default:
      return head + Lowered(std::strerror(code));
  }
}

std::string PortFailureWords(int code) {
  switch (code) {
    case EIO:
    case ENXIO:
    case ENODEV:
      return "The port stopped working: was the adapter unplugged?";
    case ENOTTY:
    case EINVAL:
      return "This port has no modem lines.";
    default:
      return "The port failed: " + Lowered(std::strerror(code)) + ".";
  }
}

}  // namespace zembrix
