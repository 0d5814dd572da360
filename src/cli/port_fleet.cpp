// Several ports at once: child runs, their prefixed output, the results table.
#include "cli/port_fleet.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>

#include "cli/exit_status.h"
#include "cli/json_text.h"
#include "devices/operation_runner.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// The file descriptor on which a child run writes its JSON result (see the hidden --report-fd).
constexpr int kReportFd = 3;

// Two names of one port: the same text, or two paths (a by-id link and its tty, say) to one device.
bool SamePort(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// This program's own command line, as the kernel keeps it.
std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// The command line of one port's run: --port and --ports left out, the port and the report descriptor
// added.
std::vector<std::string> ChildArguments(const std::vector<std::string>& own, const std::string& port) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i < own.size(); ++i) {
    const std::string& a = own[i];
    if (a == "--port" || a == "--ports") {
      ++i;
      continue;
    }
    if (a.rfind("--port=", 0) == 0 || a.rfind("--ports=", 0) == 0) continue;
    args.push_back(a);
  }
  for (const char* extra : {"--port", port.c_str(), "--report-fd", "3"}) args.emplace_back(extra);
  return args;
}

struct Child {
  std::string port;
  pid_t pid = -1;
  int out = -1, err = -1, report = -1;
  std::string out_line, err_line, report_text;
  int status = kExitFailed;
  double seconds = 0;
};

// A line of a child's output under its port; a progress object of --progress=json gets the port inside.
std::string Prefixed(const std::string& port, const std::string& line) {
  if (line.rfind("{\"operation\"", 0) == 0) {
    JsonWriter name;
    name.Value(port);
    return "{\"port\":" + name.Text() + "," + line.substr(1);
  }
  return port + ": " + line;
}

// Reads what is there; whole lines go out at once, under the port.
bool Drain(int& fd, std::string& pending, const std::string& port, std::FILE* to, bool lines) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    pending.append(buffer, static_cast<std::size_t>(n));
    if (!lines) return true;
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = Prefixed(port, pending.substr(0, end)) + "\n";
      std::fwrite(line.data(), 1, line.size(), to);
      pending.erase(0, end + 1);
    }
    std::fflush(to);
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (lines && !pending.empty()) {
    const std::string line = Prefixed(port, pending) + "\n";
    std::fwrite(line.data(), 1, line.size(), to);
    pending.clear();
  }
  ::close(fd);
  fd = -1;
  return false;
}

// A field of the child's JSON result, read back without a parser: the texts its writer produced.
std::string JsonField(const std::string& json, const std::string& key) {
  const std::string head = "\"" + key + "\":";
  const std::size_t at = json.find(head);
  if (at == std::string::npos) return {};
  std::size_t pos = at + head.size();
  if (pos < json.size() && json[pos] == '"') {
    std::string text;
    for (++pos; pos < json.size() && json[pos] != '"'; ++pos) {
      if (json[pos] == '\\' && pos + 1 < json.size()) ++pos;
      text += json[pos];
    }
    return text;
  }
  const std::size_t end = json.find_first_of(",}", pos);
  return json.substr(pos, end - pos);
}

void Spawn(Child& child, const std::vector<std::string>& own) {
  int out[2], err[2], report[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(report) != 0)
    throw std::runtime_error(TrFormat("Cannot start the run on %s: no pipe", {child.port}));
  const std::vector<std::string> args = ChildArguments(own, child.port);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  child.pid = ::fork();
  if (child.pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::dup2(report[1], kReportFd);
    for (int fd : {out[0], out[1], err[0], err[1], report[0], report[1]})
      if (fd > kReportFd) ::close(fd);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(kExitFailed);
  }
  ::close(out[1]);
  ::close(err[1]);
  ::close(report[1]);
  child.out = out[0];
  child.err = err[0];
  child.report = report[0];
  if (child.pid < 0) throw std::runtime_error(TrFormat("Cannot start the run on %s", {child.port}));
}

}  // namespace

int WorseExit(int a, int b) {
  // Usage errors first (nothing ran as asked), then failures (state unknown), then differences.
  const auto rank = [](int status) {
    return status == kExitUsage ? 3 : status == kExitFailed ? 2 : status == kExitDifferences ? 1 : 0;
  };
  return rank(a) >= rank(b) ? a : b;
}

std::vector<std::string> CommandPorts(const std::vector<std::string>& given, const std::string& ports_file) {
  std::vector<std::string> ports = given;
  if (!ports_file.empty()) {
    std::ifstream in(ports_file);
    if (!in) throw EUsageError(TrFormat("Cannot read the port list %s", {ports_file}));
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      ports.push_back(line.substr(start));
    }
  }
  if (ports.empty()) throw EUsageError(Tr("Give the port with --port PORT (or several, or --ports FILE)"));
  for (std::size_t i = 0; i < ports.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (SamePort(ports[i], ports[j]))
        throw EUsageError(TrFormat("The port %s is given twice (as %s): each board needs a port of its own",
                                   {ports[i], ports[j]}));
  return ports;
}

int RunOnPorts(const std::vector<std::string>& ports, bool json) {
  const std::vector<std::string> own = OwnArguments();
  std::vector<Child> children(ports.size());
  std::fflush(stdout);
  std::fflush(stderr);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    children[i].port = ports[i];
    Spawn(children[i], own);
  }
  // Every child's output as it comes, until all have closed theirs.
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::size_t, int>> which;
    for (std::size_t i = 0; i < children.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const int fd = k == 0 ? children[i].out : k == 1 ? children[i].err : children[i].report;
        if (fd < 0) continue;
        fds.push_back({fd, POLLIN, 0});
        which.emplace_back(i, k);
      }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (std::size_t n = 0; n < fds.size(); ++n) {
      if (fds[n].revents == 0) continue;
      Child& c = children[which[n].first];
      switch (which[n].second) {
        case 0:
          Drain(c.out, c.out_line, c.port, stdout, true);
          break;
        case 1:
          Drain(c.err, c.err_line, c.port, stderr, true);
          break;
        default:
          Drain(c.report, c.report_text, c.port, stdout, false);
      }
    }
  }
  int worst = kExitSuccess;
  for (Child& c : children) {
    int raw = 0;
    while (::waitpid(c.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    c.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : kExitFailed;
    worst = WorseExit(worst, c.status);
  }
  if (json) {
    std::string array = "[";
    for (const Child& c : children) {
      std::string report = c.report_text;
      while (!report.empty() && (report.back() == '\n' || report.back() == ' ')) report.pop_back();
      if (report.empty()) {
        JsonWriter out;
        out.BeginObject().Key("result").Value("failed").Key("port").Value(c.port).EndObject();
        report = out.Text();
      }
      array += (array.size() > 1 ? "," : "") + report;
    }
    std::cout << array << "]\n";
    return worst;
  }
  // The table: one row per port, in the order given.
  std::printf("%-32s %-10s %-12s %10s %8s\n", Tr("PORT"), Tr("SIGNATURE"), Tr("RESULT"), Tr("BYTES"),
              Tr("TIME"));
  for (const Child& c : children) {
    std::string result = JsonField(c.report_text, "result");
    if (result.empty()) result = c.status == kExitUsage ? "refused" : "failed";
    std::string signature = JsonField(c.report_text, "signature");
    std::string seconds = JsonField(c.report_text, "seconds");
    // A failed run moved no bytes that can be relied on, whatever it had been asked to move.
    const bool done = result == "ok" || result == "differences";
    const std::string bytes = done ? JsonField(c.report_text, "bytes") : "-";
    std::printf("%-32s %-10s %-12s %10s %8s\n", c.port.c_str(), signature.empty() ? "-" : signature.c_str(),
                result.c_str(), bytes.c_str(), seconds.empty() ? "-" : (seconds + " s").c_str());
  }
  std::fflush(stdout);
  return worst;
}

}  // namespace zembrix
