// The serving loop of zembrix-sim.
#include "sim/server/board_server.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zembrix {

namespace {

// While no host holds the slave open the master reports a hang-up at once; look again this often.
constexpr int kHangUpRetryMs = 10;

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The terminal settings of a pseudo-terminal's pair are one: read through the master, they are what the
// host set on the slave.
bool HostSpeedMatches(int master_fd, unsigned speed) {
  if (speed == 0) return true;
  termios tio{};
  return ::tcgetattr(master_fd, &tio) == 0 && ::cfgetospeed(&tio) == static_cast<speed_t>(speed);
}

}  // namespace

void ServeBoard(ProgrammerBoard& board, int master_fd, int stop_fd, const BoardServerOptions& options) {
  std::vector<std::uint8_t> pending;  // answer bytes the pty has not taken yet
  std::vector<std::uint8_t> input(4096);
  std::size_t pending_sent = 0;  // of which this many are written already
  bool hung_up = false;
  bool save_failure_reported = false;
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_input = Clock::now();
  for (;;) {
    if (pending.empty() && !hung_up) board.Continue(pending);  // a reply that goes on by itself
    pollfd fds[2] = {{stop_fd, POLLIN, 0},
                     {master_fd, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0}};
    const nfds_t count = hung_up ? 1 : 2;
    const int timeout = hung_up ? kHangUpRetryMs : (options.idle_save_ms > 0 ? options.idle_save_ms : -1);
    const int ready = ::poll(fds, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    if (fds[0].revents != 0) return;
    if (hung_up || ready == 0) {
      const bool quiet = Clock::now() - last_input >= std::chrono::milliseconds(options.idle_save_ms);
      if (options.idle_save_ms > 0 && quiet && board.StateChanged()) {
        try {
          board.SaveState();
          save_failure_reported = false;
        } catch (const std::exception& error) {
          // Said once; the save is tried again at each quiet spell.
          if (options.report && !save_failure_reported) options.report(error.what());
          save_failure_reported = true;
        }
        last_input = Clock::now();
      }
      hung_up = false;  // look at the master again
      continue;
    }
    const short events = fds[1].revents;
    if (events & POLLIN) {
      const ssize_t n = ::read(master_fd, input.data(), input.size());
      if (n > 0 && !HostSpeedMatches(master_fd, options.baud_speed)) {
        last_input = Clock::now();
      } else if (n > 0) {
        last_input = Clock::now();
        board.Receive(std::span<const std::uint8_t>(input.data(), static_cast<std::size_t>(n)), pending);
      } else if (n < 0 && errno == EIO) {
        hung_up = true;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Fail("read");
      }
    } else if (events & (POLLHUP | POLLERR)) {
      hung_up = true;
    }
    if (!hung_up && pending_sent < pending.size()) {
      const ssize_t n = ::write(master_fd, pending.data() + pending_sent, pending.size() - pending_sent);
      if (n > 0) {
        pending_sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EIO) {
        hung_up = true;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        Fail("write");
      }
    }
    if (hung_up || pending_sent == pending.size()) {
      // All written, or nobody is there to read it (the next host purges anyway).
      pending.clear();
      pending_sent = 0;
    }
  }
}

}  // namespace zembrix
