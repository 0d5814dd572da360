// The line event watcher. The POSIX line interface has no wait for "any line event", so the thread samples
// the device often enough for a person watching lines, and turns changes into the event bits.
#include "link/comm_event_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "link/comm_types.h"
#include "link/serial_device.h"

namespace zembrix {

namespace {

constexpr int kSampleMs = 10;

}  // namespace

TCommEventThread::TCommEventThread(SerialDevice& device, std::uint32_t mask, std::uint8_t evt_char,
                                   SignalHandler on_signal)
    : device_(device), mask_(mask), evt_char_(evt_char), on_signal_(std::move(on_signal)) {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category());
  // Changes count from the moment the port opened, not from whenever the thread first runs.
  try {
    initial_modem_ = device_.ModemStatus();
  } catch (const std::system_error&) {
  }
  thread_ = std::thread([this] { Run(); });
}

TCommEventThread::~TCommEventThread() {
  Stop();
  if (thread_.joinable()) thread_.join();
  ::close(wake_fd_);
}

void TCommEventThread::Stop() {
  stopping_.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void TCommEventThread::Run() {
  std::size_t last_queued = 0;
  std::uint32_t last_modem = initial_modem_;
  bool had_evt_char = false;
  while (!stopping_.load()) {
    pollfd wake{wake_fd_, POLLIN, 0};
    if (poll(&wake, 1, kSampleMs) != 0 || stopping_.load()) continue;
    std::uint32_t events = 0;
    try {
      const std::size_t queued = device_.InputQueued();
      if (queued > last_queued) events |= EV_RXCHAR;
      last_queued = queued;
      if (mask_ & EV_RXFLAG) {
        const bool has = queued > 0 && device_.WaitForByte(evt_char_, 0, -1) == WaitResult::kReady;
        if (has && !had_evt_char) events |= EV_RXFLAG;
        had_evt_char = has;
      }
      std::uint32_t modem = 0;
      try {
        modem = device_.ModemStatus();
      } catch (const std::system_error&) {
        modem = last_modem;  // a line without modem status reports no changes
      }
      const std::uint32_t changed = modem ^ last_modem;
      last_modem = modem;
      if (changed & kModemCts) events |= EV_CTS;
      if (changed & kModemDsr) events |= EV_DSR;
      if (changed & kModemRing) events |= EV_RING;
      if (changed & kModemRlsd) events |= EV_RLSD;
    } catch (const std::system_error&) {
      events |= EV_ERR;
    }
    events &= mask_;
    if (events != 0 && on_signal_) on_signal_(events);
  }
  // The line errors and the input are left for the component's handlers; nothing here reads data.
}

}  // namespace zembrix
