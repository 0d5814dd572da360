// How worker threads reach the front end: the synchronous call into the main thread (the window runs the
// function on its own thread and waits; the CLI calls directly) and the "Thread exception" report. Each
// front end installs its handlers once at start-up, before any thread runs.
#pragma once

#include <functional>
#include <string>

#include "text/translate.h"

namespace zembrix {

// Runs fn on the main thread and returns when it has returned. fn never throws (callers wrap it).
using SyncCallHandler = std::function<void(const std::function<void()>& fn)>;
// Shows a message box with this caption and text and returns when the user has dismissed it.
using ThreadExceptionReporter = std::function<void(const std::string& caption, const std::string& text)>;

inline constexpr const char* kThreadExceptionCaption = TrMark("Thread exception");

// nullptr restores the defaults: a direct call; a report written to stderr.
void SetSyncCallHandler(SyncCallHandler handler);
void SetThreadExceptionReporter(ThreadExceptionReporter reporter);

// Runs fn through the installed handler; an exception fn raises is raised again on the calling thread.
void CallOnMainThread(const std::function<void()>& fn);
void ReportThreadException(const std::string& text);

}  // namespace zembrix
