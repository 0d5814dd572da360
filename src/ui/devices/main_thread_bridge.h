// How the transport thread reaches the window: SyncCall runs its function on the main thread and waits for
// it, the finished messages are posted to the main thread, and the "Thread exception" box is shown on the
// main thread (Qt draws widgets nowhere else) while the thread waits for the user to dismiss it.
//
// The hand-over is a queue behind a std::mutex, woken through a pipe that the main thread watches, so that
// no object crosses threads inside the toolkit and ThreadSanitizer sees every hand-over.
#pragma once

#include <functional>

namespace zembrix {

// Runs fn on the application's main thread and returns when it has returned; a direct call when already
// there. fn must not throw.
void RunOnGuiThread(const std::function<void()>& fn);

// Queues fn to run on the main thread the next time it handles events; returns at once. fn must not throw.
void PostToGuiThread(std::function<void()> fn);

// Installs the window's SyncCall handler and "Thread exception" reporter into the link module. Run on the
// main thread once the application object exists; idempotent.
void InstallMainThreadBridge();

}  // namespace zembrix
