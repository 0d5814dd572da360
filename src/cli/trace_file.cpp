// The trace file of the device commands.
#include "cli/trace_file.h"

#include <cerrno>

#include "files/file_errors.h"

namespace zembrix {

// Shared by the log's callback (transport and main thread) and the owner.
struct TraceFile::Sink {
  std::mutex mutex;
  std::string destination;
  std::FILE* file = nullptr;  // standard error, or the file once opened
  bool owned = false;
  std::string waiting;  // lines written before Open
  int error = 0;        // the first failed write's errno

  void Write(std::string_view line) {
    const std::lock_guard lock(mutex);
    if (file == nullptr) {
      waiting.append(line);
      return;
    }
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() && error == 0)
      error = errno ? errno : EIO;
  }
};

TraceFile::TraceFile(std::string destination) {
  if (destination.empty()) return;
  sink_ = std::make_shared<Sink>();
  sink_->destination = std::move(destination);
  if (sink_->destination == "-") sink_->file = stderr;
  log_ = std::make_shared<TraceLog>([sink = sink_](std::string_view line) { sink->Write(line); });
}

TraceFile::~TraceFile() {
  if (sink_ && sink_->owned) std::fclose(sink_->file);
}

void TraceFile::Open() {
  if (!sink_ || sink_->file != nullptr) return;
  std::FILE* file = std::fopen(sink_->destination.c_str(), "w");
  if (file == nullptr) throw EFileError(FileErrorText("create", sink_->destination, errno));
  // Each line reaches the file at once, so that a trace of a run that hangs or is killed is complete.
  std::setvbuf(file, nullptr, _IOLBF, 1 << 16);
  const std::lock_guard lock(sink_->mutex);
  sink_->file = file;
  sink_->owned = true;
  if (std::fwrite(sink_->waiting.data(), 1, sink_->waiting.size(), file) != sink_->waiting.size())
    sink_->error = errno ? errno : EIO;
  sink_->waiting = {};
}

void TraceFile::Finish() {
  if (!sink_ || !sink_->owned) return;
  const std::lock_guard lock(sink_->mutex);
  if (std::fflush(sink_->file) != 0 && sink_->error == 0) sink_->error = errno ? errno : EIO;
  if (sink_->error != 0) throw EFileError(FileErrorText("write", sink_->destination, sink_->error));
}

}  // namespace zembrix
