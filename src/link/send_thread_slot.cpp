// The device core's thread slot.
#include "link/send_thread_slot.h"

#include "link/send_thread.h"

namespace zembrix {

bool SendThreadSlot::Assign(std::shared_ptr<TSendThread> thread) {
  std::lock_guard lock(mutex_);
  if (thread_) return false;
  thread_ = std::move(thread);
  return true;
}

void SendThreadSlot::Clear() {
  std::shared_ptr<TSendThread> released;
  {
    std::lock_guard lock(mutex_);
    released = std::move(thread_);
    thread_.reset();
    // Notified under the lock: a waiter that sees the slot empty may destroy it (and its frame) at once,
    // so nothing of the slot may be touched once the lock is released.
    cleared_.notify_all();
  }
  // released goes out of scope outside the lock: the running thread still holds itself.
}

bool SendThreadSlot::IsSet() const {
  std::lock_guard lock(mutex_);
  return thread_ != nullptr;
}

bool SendThreadSlot::RequestStop(bool terminate) {
  std::lock_guard lock(mutex_);
  if (!thread_) return false;
  if (terminate) thread_->Terminate();
  thread_->SetWakeEvent();
  return true;
}

bool SendThreadSlot::WaitUntilClear(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cleared_.wait_for(lock, timeout, [this] { return thread_ == nullptr; });
}

void SendThreadSlot::WaitUntilClear() const {
  std::unique_lock lock(mutex_);
  cleared_.wait(lock, [this] { return thread_ == nullptr; });
}

std::shared_ptr<TSendThread> SendThreadSlot::Get() const {
  std::lock_guard lock(mutex_);
  return thread_;
}

}  // namespace zembrix
