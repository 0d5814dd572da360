// Writes a file on a second thread while the caller builds the next piece, so that producing text and
// the system's copying of it into the file overlap. On top of AtomicFileWriter: the target is replaced
// only on Commit, after every piece is written.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "files/atomic_file_writer.h"

namespace zembrix {

class BackgroundFileWriter {
 public:
  explicit BackgroundFileWriter(std::string target);
  BackgroundFileWriter(const BackgroundFileWriter&) = delete;
  BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;
  // Without Commit the writing stops and the target stays untouched.
  ~BackgroundFileWriter();

  // Copies `bytes` and queues them; waits while two pieces are queued already. Raises the error of an
  // earlier failed write.
  void Write(std::string_view bytes);
  // Waits for the queue to drain, then puts the file in the target's place; raises a write error.
  void Commit();

 private:
  void Run();
  void Stop() noexcept;
  void RethrowFailure();

  AtomicFileWriter file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::deque<std::string> spare_;  // written pieces kept for reuse, so their memory is touched once
  bool writing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace zembrix
