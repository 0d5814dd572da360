// How the transport thread reaches the window: SyncCall runs its function on the main thread and waits for
// it, and the "Thread exception" box is shown on the main thread (Qt draws widgets nowhere else) while the
// thread waits for the user to dismiss it.
#pragma once

#include <functional>

namespace zembrix {

// Runs fn on the application's main thread and returns when it has returned; a direct call when already
// there.
void RunOnGuiThread(const std::function<void()>& fn);

// Installs the window's SyncCall handler and "Thread exception" reporter into the link module. Idempotent.
void InstallMainThreadBridge();

}  // namespace zembrix
