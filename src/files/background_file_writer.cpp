// The producer/writer hand-over of BackgroundFileWriter.
#include "files/background_file_writer.h"

namespace zembrix {

namespace {
constexpr std::size_t kMaxQueued = 2;
}  // namespace

BackgroundFileWriter::BackgroundFileWriter(std::string target)
    : file_(std::move(target)), thread_([this] { Run(); }) {}

BackgroundFileWriter::~BackgroundFileWriter() {
  Stop();
}

void BackgroundFileWriter::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundFileWriter::RethrowFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundFileWriter::Write(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return queue_.size() < kMaxQueued || failure_; });
  RethrowFailure();
  std::string piece;
  if (!spare_.empty()) {
    piece = std::move(spare_.front());
    spare_.pop_front();
  }
  lock.unlock();
  piece.assign(bytes);  // outside the lock: the writer goes on meanwhile
  lock.lock();
  queue_.push_back(std::move(piece));
  lock.unlock();
  changed_.notify_all();
}

void BackgroundFileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (stopping_) return;
    std::string piece = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      file_.Write(piece);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (failure) {
      failure_ = failure;
      queue_.clear();
    } else {
      piece.clear();
      spare_.push_back(std::move(piece));
    }
    changed_.notify_all();
    if (failure_) return;
  }
}

void BackgroundFileWriter::Commit() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && !writing_) || failure_; });
  }
  Stop();
  RethrowFailure();
  file_.Commit();
}

}  // namespace zembrix
