// The exit statuses of zembrix-cli and the way a command ends with one of them.
#pragma once

#include <exception>

namespace zembrix {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailed = 1,       // the operation failed; its text went to stderr
  kExitUsage = 2,        // the command line was wrong
  kExitDifferences = 3,  // verify or blank check found differences (the listing went to stdout)
};

// Thrown by a command that has said what it had to say and ends with `status`.
class CommandExit : public std::exception {
 public:
  explicit CommandExit(int status) : status_(status) {}
  int Status() const { return status_; }
  const char* what() const noexcept override { return "command exit"; }

 private:
  int status_;
};

}  // namespace zembrix
