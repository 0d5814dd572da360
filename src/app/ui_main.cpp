// The window program: sets the application title and runs the main window until it is closed.
#include <QApplication>

#include <exception>

#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace {

// Every command catches its own errors; this is the last net for one escaping an event handler, so
// the program reports it and goes on instead of ending.
class ZembrixApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      zembrix::ShowErrorBox(activeWindow(), QString::fromStdString(error.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  ZembrixApplication application(argc, argv);
  QApplication::setApplicationName("Zembrix");
  QApplication::setOrganizationName("zembrix");
  zembrix::TfrmMain window;
  window.show();
  return QApplication::exec();
}
