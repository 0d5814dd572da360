// The window program's start as ui_main does it (translations, settings, the device the settings reopen),
// ended once the Data grid has painted its first frame. With --open FILE the file is then opened into the
// Data image as File > Open does, and the peak memory of the process is printed (VmHWM), with the memory
// held just before the open, so that a load into a large image shows what it costs on top. With --ready
// the program ends only once the rest of the start has run after that frame (the catalogue, the icons,
// the device the settings reopen), which is when the window is complete.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "first_paint.h"
#include "text/translate.h"
#include "ui/gettext_translator.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"

namespace {

long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  zembrix::StartTranslations();
  zembrix::GettextTranslator translator;
  QCoreApplication::installTranslator(&translator);
  QApplication::setApplicationName("Zembrix");
  QApplication::setOrganizationName("zembrix");
  QString file;
  bool until_ready = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--open") == 0 && i + 1 < argc) file = QString::fromLocal8Bit(argv[i + 1]);
    if (std::strcmp(argv[i], "--ready") == 0) until_ready = true;
  }
  zembrix::TfrmMain window;
  window.show();
  // The file goes into the image of the reopened device, as it would once the user opens it.
  std::function<void()> when_ready = [&] {
    if (!window.StartFinished()) {
      QTimer::singleShot(0, when_ready);
      return;
    }
    if (!file.isEmpty()) {
      const long before = StatusKiB("VmRSS:");
      window.OpenNamedFile(file);
      std::printf("image %d bytes; resident before the open %ld KiB, peak %ld KiB\n",
                  window.Images().code.Image().DataCount(), before, StatusKiB("VmHWM:"));
    }
    EndNow();
  };
  AfterFirstPaint then(window.CodeGrid, [&] {
    if (until_ready || !file.isEmpty())
      when_ready();
    else
      EndNow();
  });
  return QApplication::exec();
}
