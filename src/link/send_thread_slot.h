// The device core's thread slot: the one running transport thread of a device, behind one mutex so that a
// stop request never reaches a thread that has already cleared itself out. StartThread assigns it, the
// thread's OnDone (ThreadDone) clears it, and the windows signal through it (Abort, close).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace zembrix {

class TSendThread;

class SendThreadSlot {
 public:
  // Takes the thread unless one is set already (then returns false and changes nothing).
  bool Assign(std::shared_ptr<TSendThread> thread);
  // OnDone: forgets the thread and wakes whoever waits for the slot to empty.
  void Clear();
  bool IsSet() const;
  // Under the lock: when a thread is set, optionally asks it to terminate, then sets its wake event.
  // Returns whether a thread was set.
  bool RequestStop(bool terminate);
  // Waits until the slot is empty; false when the time passed first.
  bool WaitUntilClear(std::chrono::milliseconds timeout) const;
  void WaitUntilClear() const;
  // The thread while set (for reading its state; signal through RequestStop).
  std::shared_ptr<TSendThread> Get() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cleared_;
  std::shared_ptr<TSendThread> thread_;
};

}  // namespace zembrix
