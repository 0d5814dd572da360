// Serves the simulated programmer board on the master side of a pseudo-terminal: what the host writes to
// the slave goes to the board, the board's answer goes back, until a stop is signalled.
#pragma once

#include <functional>
#include <string>

#include "sim/programmer_board.h"

namespace zembrix {

struct BoardServerOptions {
  // While the memories have changed and the line has been quiet this long, the state is saved (so a
  // killed simulator loses little); 0 turns it off.
  int idle_save_ms = 1000;
  // The speed the board's serial line runs at (a termios speed such as B115200); 0 for any. Bytes sent
  // while the host's side of the pseudo-terminal is set to another speed are lost, as a real board hears
  // only noise then.
  unsigned baud_speed = 0;
  // Told of a failed idle save; may be empty.
  std::function<void(const std::string&)> report;
};

// Runs until stop_fd becomes readable (a pipe that a signal handler writes to, for example). The master
// must be non-blocking. Throws std::runtime_error on a failure of the pseudo-terminal itself.
void ServeBoard(ProgrammerBoard& board, int master_fd, int stop_fd, const BoardServerOptions& options = {});

}  // namespace zembrix
