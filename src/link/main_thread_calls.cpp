// The installed main-thread call and exception report, with their defaults for programs without a window.
#include "link/main_thread_calls.h"

#include <cstdio>
#include <exception>
#include <mutex>

namespace zembrix {

namespace {

std::mutex& HandlersMutex() {
  static std::mutex mutex;
  return mutex;
}
SyncCallHandler& InstalledSyncCall() {
  static SyncCallHandler handler;
  return handler;
}
ThreadExceptionReporter& InstalledReporter() {
  static ThreadExceptionReporter reporter;
  return reporter;
}

}  // namespace

void SetSyncCallHandler(SyncCallHandler handler) {
  std::lock_guard lock(HandlersMutex());
  InstalledSyncCall() = std::move(handler);
}

void SetThreadExceptionReporter(ThreadExceptionReporter reporter) {
  std::lock_guard lock(HandlersMutex());
  InstalledReporter() = std::move(reporter);
}

void CallOnMainThread(const std::function<void()>& fn) {
  SyncCallHandler handler;
  {
    std::lock_guard lock(HandlersMutex());
    handler = InstalledSyncCall();
  }
  if (!handler) {
    fn();
    return;
  }
  // The front end's handler must not see exceptions: carry them back to the caller's thread.
  std::exception_ptr raised;
  handler([&] {
    try {
      fn();
    } catch (...) {
      raised = std::current_exception();
    }
  });
  if (raised) std::rethrow_exception(raised);
}

void ReportThreadException(const std::string& text) {
  ThreadExceptionReporter reporter;
  {
    std::lock_guard lock(HandlersMutex());
    reporter = InstalledReporter();
  }
  if (reporter) {
    reporter(kThreadExceptionCaption, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", kThreadExceptionCaption, text.c_str());
  }
}

}  // namespace zembrix
