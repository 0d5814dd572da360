// The window's SyncCall, posted messages and "Thread exception" box.
#include "ui/devices/main_thread_bridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "link/main_thread_calls.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

// Functions waiting to run on the main thread. The pipe only wakes the main thread; the functions travel
// through the queue.
class MainThreadMailbox {
 public:
  MainThreadMailbox() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }

  // Main thread: starts watching the pipe (again, after an application object was replaced).
  void Watch() {
    if (wake_[0] < 0 || notifier_) return;
    notifier_ = new QSocketNotifier(wake_[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Drain(); });
  }

  void Post(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);  // a full pipe already holds a wake-up
  }

 private:
  void Drain() {
    char bytes[64];
    while (::read(wake_[0], bytes, sizeof bytes) > 0) {
    }
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(queue_);
    }
    // A function may open a modal box; functions posted meanwhile run from its event loop.
    for (std::function<void()>& fn : ready) fn();
  }

  int wake_[2] = {-1, -1};
  QPointer<QSocketNotifier> notifier_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

MainThreadMailbox& Mailbox() {
  static MainThreadMailbox mailbox;
  return mailbox;
}

bool OnGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

}  // namespace

void RunOnGuiThread(const std::function<void()>& fn) {
  if (OnGuiThread()) {
    fn();
    return;
  }
  struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto pending = std::make_shared<Pending>();
  Mailbox().Post([&fn, pending] {
    fn();
    std::lock_guard lock(pending->mutex);
    pending->done = true;
    pending->cv.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  pending->cv.wait(lock, [&] { return pending->done; });
}

void PostToGuiThread(std::function<void()> fn) {
  Mailbox().Post(std::move(fn));
}

void InstallMainThreadBridge() {
  Mailbox().Watch();
  SetSyncCallHandler([](const std::function<void()>& fn) { RunOnGuiThread(fn); });
  SetThreadExceptionReporter([](const std::string& caption, const std::string& text) {
    RunOnGuiThread([&] {
      AskUser({QApplication::activeWindow(), QMessageBox::Critical, QString::fromUtf8(Tr(caption.c_str())),
               QString::fromStdString(text), QMessageBox::Ok, QMessageBox::Ok});
    });
  });
}

}  // namespace zembrix
