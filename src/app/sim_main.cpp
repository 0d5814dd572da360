// zembrix-sim: serves the simulated programmer board on a new pseudo-terminal whose slave is linked at
// --link PATH, so that the window or the CLI can use PATH as their port through the real serial backend.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "sim/board_factory.h"
#include "sim/server/board_server.h"
#include "sim/server/pty_link.h"

namespace {

int g_stop_pipe[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(g_stop_pipe[1], &byte, 1);
}

void InstallStopHandlers() {
  if (::pipe(g_stop_pipe) != 0) throw std::runtime_error("Cannot create the stop pipe");
  for (int fd : g_stop_pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(g_stop_pipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// The termios speed of a line speed that zembrix-sim --baud takes; 0 (any) for none.
unsigned BaudSpeed(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Serves the simulated Zembrix programmer board on a pseudo-terminal.", "zembrix-sim"};
  app.set_version_flag("--version", "zembrix-sim " ZEMBRIX_VERSION);
  std::string link_path;
  std::string state_file;
  zembrix::BoardFaults faults;
  app.add_option("--link", link_path, "Path of the symbolic link to the pseudo-terminal's slave")->required();
  app.add_option("--state", state_file, "File that keeps the chips' memories between runs");
  app.add_flag("--no-answer", faults.no_answer, "Fault: the board answers nothing");
  app.add_flag("--wrong-echo", faults.wrong_echo, "Fault: every echoed line starts with '?'");
  app.add_flag("--wrong-prompt", faults.wrong_prompt, "Fault: the prompts '-' and '>' are swapped");
  app.add_flag("--never-finish", faults.never_finishes, "Fault: commands are echoed and never completed");
  app.add_flag("--foreign-ident", faults.foreign_identification,
               "Fault: the identification text does not name Zembrix");
  app.add_option("--drop-line", faults.drop_received_line, "Fault: the N-th received line is lost")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--drop-reply-line", faults.drop_sent_line,
                 "Fault: the N-th data line of read replies is lost")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--repeat-reply-line", faults.repeat_sent_line,
                 "Fault: the N-th data line of read replies is sent twice")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("--endless-reply", faults.endless_reply,
               "Fault: read replies never end (data lines without end, no '>')");
  app.add_flag("--stalled-reply", faults.stalled_reply,
               "Fault: read replies stop after their first data line, without '>'");
  app.add_flag("--noise-reply", faults.noise_reply, "Fault: read replies are endless random characters");
  int baud = 0;
  app.add_option("--baud", baud, "The board's line speed (bit/s); a host set to another speed is not heard")
      ->check(CLI::IsMember({9600, 19200, 38400, 57600, 115200}));
  CLI11_PARSE(app, argc, argv);

  try {
    InstallStopHandlers();
    auto board = zembrix::MakeSimulatedBoard("", {}, state_file);
    board->SetFaults(faults);
    {
      zembrix::PtyLink link(link_path);
      std::cout << "ready " << link_path << std::endl;
      zembrix::BoardServerOptions options;
      options.baud_speed = BaudSpeed(baud);
      options.report = [](const std::string& text) { std::cerr << "zembrix-sim: " << text << std::endl; };
      zembrix::ServeBoard(*board, link.MasterFd(), g_stop_pipe[0], options);
    }
    board->SaveState();
  } catch (const std::exception& error) {
    std::cerr << "zembrix-sim: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
