// The window's SyncCall and "Thread exception" box, through blocking queued calls into the main thread.
#include "ui/devices/main_thread_bridge.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>

#include "link/main_thread_calls.h"
#include "ui/message_seam.h"

namespace zembrix {

void RunOnGuiThread(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void InstallMainThreadBridge() {
  SetSyncCallHandler([](const std::function<void()>& fn) { RunOnGuiThread(fn); });
  SetThreadExceptionReporter([](const std::string& caption, const std::string& text) {
    RunOnGuiThread([&] {
      AskUser({QApplication::activeWindow(), QMessageBox::Critical, QString::fromStdString(caption),
               QString::fromStdString(text), QMessageBox::Ok, QMessageBox::Ok});
    });
  });
}

}  // namespace zembrix
