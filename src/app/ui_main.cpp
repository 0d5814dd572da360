// The window program: sets the application title and runs the main window until it is closed.
#include <QApplication>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>

#include "text/translate.h"
#include "ui/gettext_translator.h"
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

constexpr const char* kUsage =
    "Usage: zembrix [FILE] [Qt options]\n"
    "The Zembrix window: a memory-image editor and a programmer of microcontrollers and memory chips\n"
    "through a serial port. FILE, when given, is opened into the Data image.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, -style, ...) are passed on. Without a display, use\n"
    "zembrix-cli, which does every device and file operation from the command line.\n";

// Help and version answer before anything looks for a display, so that they work over ssh and in
// scripts. Returns the exit status when one of them was asked for, -1 otherwise.
int AnswerInformationOptions(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("zembrix %s\n", ZEMBRIX_VERSION);
      return 0;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const int status = AnswerInformationOptions(argc, argv); status >= 0) return status;
  ZembrixApplication application(argc, argv);
  // The windows' texts and the core's come from one gettext catalogue per language.
  zembrix::StartTranslations();
  zembrix::InstallQtTranslations(QLocale());
  zembrix::GettextTranslator translator;
  QCoreApplication::installTranslator(&translator);
  QApplication::setApplicationName("Zembrix");
  QApplication::setOrganizationName("zembrix");
  zembrix::TfrmMain window;
  window.show();
  // Qt has taken its own options out of the arguments; the first other one is a file to open.
  const QStringList arguments = QApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--") continue;
    const QString file = arguments[i];
    QTimer::singleShot(0, &window, [&window, file] {
      zembrix::RunShowingErrors(&window, [&] { window.OpenNamedFile(file); });
    });
    break;
  }
  return QApplication::exec();
}
