// The top-level error handler of the window: every command runs inside it.
#include "link/comm_errors.h"
#include "text/translate.h"
#include "ui/message_seam.h"

#include <exception>
#include <new>

namespace zembrix {

void RunShowingErrors(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
  } catch (const std::bad_alloc&) {
    ShowErrorBox(parent, QString::fromUtf8(Tr("Out of memory")));
  } catch (const std::exception& error) {
    if (IsSilentAbort(error)) return;
    ShowErrorBox(parent, QString::fromStdString(error.what()));
  }
}

}  // namespace zembrix
