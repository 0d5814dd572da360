// zembrix-sim end to end: the program is started, the test opens the linked pseudo-terminal as a host
// would (raw termios), talks to the board, stops the program with a signal, and looks at what it left.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sim/programmer_board.h"
#include "sim/server/pty_link.h"

namespace zembrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One running zembrix-sim with its stdout and stderr in pipes.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      std::vector<char*> argv{const_cast<char*>(ZEMBRIX_SIM_EXE)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(ZEMBRIX_SIM_EXE, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // What arrived on stdout until a line feed (or the end), waiting at most 5 s.
  std::string StdoutLine() { return ReadUntil(out_, '\n', 5000); }
  std::string Stderr() { return ReadUntil(err_, '\0', 5000); }

  // Sends the signal and waits for the exit status.
  int Stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    return Wait();
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  static std::string ReadUntil(int fd, char end, int timeout_ms) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::read(fd, &c, 1) != 1) break;
      text += c;
      if (c == end && end != '\0') break;
    }
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// The host's side of the line: the linked path opened and set raw, as a serial backend does.
class HostPort {
 public:
  explicit HostPort(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("open " + path.string());
    termios tio{};
    ::tcgetattr(fd_, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(fd_, TCSANOW, &tio);
    ::tcflush(fd_, TCIOFLUSH);
  }
  ~HostPort() { ::close(fd_); }

  void Send(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
  // Reads until the text ends with `end` or 3 s pass.
  std::string ReadUntil(std::string_view end) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (!text.ends_with(end) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  // Reads whatever comes within the time given.
  std::string ReadFor(std::chrono::milliseconds time) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  int fd_ = -1;
};

class ZembrixSim : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zembrix-sim-e2e-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    link_ = dir_ / "board";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path link_;
};

const std::string kIdent = "\r\n" + std::string(ProgrammerBoard::kIdentification) + "\r\n>";

TEST_F(ZembrixSim, AnswersDetectionKeepsTheChipAndCleansUp) {
  const fs::path state = dir_ / "chip.state";
  {
    SimProcess sim({"--link", link_.string(), "--state", state.string()});
    ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
    ASSERT_TRUE(fs::is_symlink(link_));
    EXPECT_TRUE(IsPseudoTerminalTarget(fs::read_symlink(link_).string()));
    {
      HostPort host(link_);
      host.Send("\x03");
      EXPECT_EQ(host.ReadUntil(">"), kIdent);
      host.Send("S 3\r");
      EXPECT_EQ(host.ReadUntil(">"), "S 3\r\r\n>");
      host.Send("W 0000 0001 1\r");
      EXPECT_EQ(host.ReadUntil("-"), "W 0000 0001 1\r\r\n-");
      host.Send("A55A\r");
      EXPECT_EQ(host.ReadUntil(">"), "A55A\r\r\n>");
    }
    {
      // A second host after the first has gone: the server waited through the hang-up.
      HostPort host(link_);
      host.Send("R 0000 0001 1\r");
      EXPECT_EQ(host.ReadUntil(">"), "R 0000 0001 1\r\r\n0000=A55A\r\n>");
    }
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
  ASSERT_TRUE(fs::exists(state));

  // The next run starts with the chip as it was left (SIGINT stops it just as well).
  SimProcess sim({"--link", link_.string(), "--state", state.string()});
  ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
  {
    HostPort host(link_);
    host.Send("S 3\rR 0000 0001 1\r");
    EXPECT_EQ(host.ReadUntil("=A55A\r\n>"), "S 3\r\r\n>R 0000 0001 1\r\r\n0000=A55A\r\n>");
  }
  EXPECT_EQ(sim.Stop(SIGINT), 0);
}

TEST_F(ZembrixSim, SavesAfterAQuietSpellSoAKillLosesNothing) {
  const fs::path state = dir_ / "chip.state";
  SimProcess sim({"--link", link_.string(), "--state", state.string()});
  ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
  {
    HostPort host(link_);
    host.Send("S 4\rW 0 0\r42\r");
    EXPECT_EQ(host.ReadUntil("42\r\r\n>"), "S 4\r\r\n>W 0 0\r\r\n-42\r\r\n>");
  }
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(state) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  sim.Stop(SIGKILL);
  ProgrammerBoard board(BoardFamily::kEprom);
  board.LoadState(state);
  EXPECT_EQ(board.Cell(BoardFamily::kEprom, BoardMemory::kCode, 0), 0x42);
}

TEST_F(ZembrixSim, ServesALargeReadWhole) {
  SimProcess sim({"--link", link_.string()});
  ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
  HostPort host(link_);
  host.Send("S 4\rR 0000 FFFF\r");
  const std::string answer = host.ReadUntil("\r\n>");
  const std::string line = "=" + std::string(32, 'F') + "\r\n";
  EXPECT_EQ(answer.size(), std::string("S 4\r\r\n>R 0000 FFFF\r\r\n").size() + 4096 * (4 + line.size()) + 1);
  EXPECT_TRUE(answer.ends_with("FFF0" + line + ">"));
}

TEST_F(ZembrixSim, FaultOptionsReachTheBoard) {
  SimProcess sim({"--link", link_.string(), "--wrong-prompt", "--drop-line", "2"});
  ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
  HostPort host(link_);
  host.Send("S 3\r");
  EXPECT_EQ(host.ReadUntil("-"), "S 3\r\r\n-");
  host.Send("E\r");
  EXPECT_EQ(host.ReadFor(300ms), "");
  host.Send("E\r");
  EXPECT_EQ(host.ReadUntil("-"), "E\r\r\n-");
}

TEST_F(ZembrixSim, ReplacesOnlyItsOwnKindOfLink) {
  // A stale link to a pseudo-terminal from an earlier run is replaced.
  fs::create_symlink("/dev/pts/4242", link_);
  {
    SimProcess sim({"--link", link_.string()});
    ASSERT_EQ(sim.StdoutLine(), "ready " + link_.string() + "\n") << sim.Stderr();
    EXPECT_NE(fs::read_symlink(link_), "/dev/pts/4242");
    EXPECT_EQ(sim.Stop(), 0);
  }
  // A file, or a link anywhere else, is left as it is and the program stops with an error.
  const fs::path file = dir_ / "file";
  std::ofstream(file) << "keep";
  const fs::path other = dir_ / "other";
  fs::create_symlink(file, other);
  for (const fs::path& taken : {file, other}) {
    SimProcess sim({"--link", taken.string()});
    EXPECT_EQ(sim.Wait(), 1);
    EXPECT_NE(sim.Stderr().find("Refusing to replace " + taken.string()), std::string::npos);
  }
  std::ifstream kept(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
  EXPECT_EQ(fs::read_symlink(other), file);
}

TEST_F(ZembrixSim, UnreadableStateStopsItBeforeServing) {
  const fs::path state = dir_ / "broken.state";
  std::ofstream(state) << "not a state";
  SimProcess sim({"--link", link_.string(), "--state", state.string()});
  EXPECT_EQ(sim.Wait(), 1);
  EXPECT_NE(sim.Stderr().find("not a board state file"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

}  // namespace
}  // namespace zembrix
