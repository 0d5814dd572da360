// --trace FILE|-: the port's trace for the device commands. The log exists from the first byte on (an
// in-circuit device drives its lines as it is opened), but the file is only created once the command line
// and its files have been checked, so that a usage error never truncates anything; until then the lines
// wait in memory. A write that fails (a full disk, /dev/full) is kept and reported at the end.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "link/trace_log.h"

namespace zembrix {

class TraceFile {
 public:
  // destination: a path, "-" for standard error, or empty for no trace.
  explicit TraceFile(std::string destination);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // The log to give the port (nullptr without a trace).
  std::shared_ptr<TraceLog> Log() const { return log_; }
  // Creates the file and writes what waited; raises EFileError when it cannot be created.
  void Open();
  // Flushes the file; raises EFileError naming it when any write to it failed.
  void Finish();

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
  std::shared_ptr<TraceLog> log_;
};

}  // namespace zembrix
