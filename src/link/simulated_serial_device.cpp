// The simulated serial backend.
#include "link/simulated_serial_device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "link/dcb_flags.h"

namespace zembrix {

namespace {

[[noreturn]] void ThrowErrno(int code) {
  throw std::system_error(code, std::generic_category());
}

using Clock = std::chrono::steady_clock;

int RemainingMs(int timeout_ms, Clock::time_point start) {
  if (timeout_ms < 0) return -1;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= timeout_ms ? 0 : static_cast<int>(timeout_ms - spent);
}

void DrainEventFd(int fd) {
  std::uint64_t count = 0;
  while (::read(fd, &count, sizeof count) > 0) {
  }
}

}  // namespace

SimulatedSerialDevice::SimulatedSerialDevice(std::shared_ptr<SimulatedPeer> peer) : peer_(std::move(peer)) {
  arrival_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (arrival_fd_ < 0) ThrowErrno(errno);
  reply_.reserve(4096);
  // A freshly opened port raises DTR and RTS.
  settings_.flags = kFlagBinary | (1u << kDtrControlShift) | (1u << kRtsControlShift);
  std::lock_guard peer_lock(peer_mutex_);
  ChangeLines({true, true, false});
}

SimulatedSerialDevice::~SimulatedSerialDevice() {
  ::close(arrival_fd_);
}

void SimulatedSerialDevice::ChangeLines(HostOutputLines lines) {
  {
    std::lock_guard lock(mutex_);
    if (lines == lines_) return;
    lines_ = lines;
  }
  if (peer_) peer_->OutputLinesChanged(lines);
}

void SimulatedSerialDevice::Configure(const LineSettings& settings) {
  if (settings.data_bits < 5 || settings.data_bits > 8 || settings.parity < 0 || settings.parity > 4 ||
      settings.stop_bits < 0 || settings.stop_bits > 2 || settings.baud_rate == 0) {
    ThrowErrno(EINVAL);  // what a UART refuses (4 data bits among them)
  }
  std::lock_guard peer_lock(peer_mutex_);
  HostOutputLines lines;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    lines = lines_;
  }
  lines.dtr = DtrControlOf(settings.flags) != 0;
  const int rts = RtsControlOf(settings.flags);
  if (rts != 2) lines.rts = rts == 1;
  ChangeLines(lines);
}

LineSettings SimulatedSerialDevice::ReadSettings() {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SimulatedSerialDevice::QueueReceived(std::span<const std::uint8_t> bytes) {
  std::size_t skip = std::min(drop_received_, bytes.size());
  drop_received_ -= skip;
  bytes = bytes.subspan(skip);
  if (bytes.empty()) return;
  const bool strip = (settings_.flags & kFlagNull) != 0;
  for (std::uint8_t b : bytes) {
    if (!(strip && b == 0)) rx_.push_back(b);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(arrival_fd_, &one, sizeof one);
}

void SimulatedSerialDevice::TopUp() {
  // A UART's worth of bytes: enough for a whole chunk, without letting an endless peer fill memory.
  constexpr std::size_t kLowWater = 4096;
  if (!peer_) return;
  std::lock_guard peer_lock(peer_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (rx_.size() >= kLowWater) return;
  }
  reply_.clear();
  peer_->Continue(reply_);
  if (reply_.empty()) return;
  std::lock_guard lock(mutex_);
  QueueReceived(reply_);
}

std::size_t SimulatedSerialDevice::Read(std::span<std::uint8_t> buffer) {
  TopUp();
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(buffer.size(), rx_.size());
  std::copy_n(rx_.begin(), n, buffer.begin());
  rx_.erase(rx_.begin(), rx_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::size_t SimulatedSerialDevice::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard peer_lock(peer_mutex_);
  std::span<const std::uint8_t> delivered = bytes;
  {
    std::lock_guard lock(mutex_);
    const std::size_t skip = std::min(drop_sent_, delivered.size());
    drop_sent_ -= skip;
    delivered = delivered.subspan(skip);
  }
  if (peer_ && !delivered.empty()) {
    reply_.clear();
    peer_->Receive(delivered, reply_);
    std::lock_guard lock(mutex_);
    QueueReceived(reply_);
  }
  return bytes.size();
}

std::size_t SimulatedSerialDevice::InputQueued() {
  std::lock_guard lock(mutex_);
  return rx_.size();
}

WaitResult SimulatedSerialDevice::WaitForArrival(int timeout_ms, int wake_fd,
                                                 const std::function<bool()>& ready) {
  const auto start = Clock::now();
  for (;;) {
    TopUp();
    {
      std::lock_guard lock(mutex_);
      // Arrivals before this point are seen by ready(); later ones signal the eventfd again.
      DrainEventFd(arrival_fd_);
      if (ready()) return WaitResult::kReady;
    }
    pollfd fds[2] = {{arrival_fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = poll(fds, wake_fd >= 0 ? 2 : 1, RemainingMs(timeout_ms, start));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) return WaitResult::kTimeout;
    if (fds[0].revents != 0) continue;
    if (wake_fd >= 0 && fds[1].revents != 0) return WaitResult::kWoken;
  }
}

WaitResult SimulatedSerialDevice::WaitReadable(int timeout_ms, int wake_fd) {
  return WaitForArrival(timeout_ms, wake_fd, [this] { return !rx_.empty(); });
}

WaitResult SimulatedSerialDevice::WaitWritable(int timeout_ms, int wake_fd) {
  (void)timeout_ms;
  (void)wake_fd;
  return WaitResult::kReady;  // the peer takes everything at once
}

WaitResult SimulatedSerialDevice::WaitForByte(std::uint8_t value, int timeout_ms, int wake_fd) {
  return WaitForArrival(timeout_ms, wake_fd,
                        [this, value] { return std::find(rx_.begin(), rx_.end(), value) != rx_.end(); });
}

void SimulatedSerialDevice::Purge() {
  std::lock_guard lock(mutex_);
  rx_.clear();
}

void SimulatedSerialDevice::SetDtr(bool on) {
  std::lock_guard peer_lock(peer_mutex_);
  HostOutputLines lines = OutputLines();
  lines.dtr = on;
  ChangeLines(lines);
}

void SimulatedSerialDevice::SetRts(bool on) {
  std::lock_guard peer_lock(peer_mutex_);
  HostOutputLines lines = OutputLines();
  lines.rts = on;
  ChangeLines(lines);
}

void SimulatedSerialDevice::SetBreak(bool on) {
  std::lock_guard peer_lock(peer_mutex_);
  HostOutputLines lines = OutputLines();
  lines.brk = on;
  ChangeLines(lines);
}

std::uint32_t SimulatedSerialDevice::ModemStatus() {
  std::lock_guard peer_lock(peer_mutex_);
  return peer_ ? peer_->ModemStatus() : 0;
}

std::uint32_t SimulatedSerialDevice::TakeLineErrors() {
  std::lock_guard lock(mutex_);
  return std::exchange(line_errors_, 0);
}

void SimulatedSerialDevice::InjectLineErrors(std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  line_errors_ |= flags;
}

void SimulatedSerialDevice::InjectReceived(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  QueueReceived(bytes);
}

void SimulatedSerialDevice::DropReceived(std::size_t count) {
  std::lock_guard lock(mutex_);
  drop_received_ += count;
}

void SimulatedSerialDevice::DropSent(std::size_t count) {
  std::lock_guard lock(mutex_);
  drop_sent_ += count;
}

HostOutputLines SimulatedSerialDevice::OutputLines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace zembrix
