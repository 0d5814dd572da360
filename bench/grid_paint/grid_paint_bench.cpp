// Paint cost of THexGrid: a 1920 x 1080 grid full of cells repainted into a QImage after moving to the
// last row, for a 256-byte, a 16 MiB and the largest image, in each view mode and cell size, on uniform
// (erased) and on random data. It must depend neither on the image size nor on the data. Also measures how
// much memory a huge image costs beyond its store, and (with --startup) the time from process start until the
// main window has painted its first frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "ui/hex_grid.h"
#include "ui/main_window.h"

using namespace zembrix;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A grid laid out as the main window makes it, with enough columns to fill the width.
void FillRandom(MemoryImage& image) {
  std::uint32_t seed = 12345;
  image.Store().Write(0, image.Store().size(), [&](std::size_t, std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      bytes[i] = static_cast<std::uint8_t>(seed >> 24);
    }
  });
}

// A grid with the document it shows; the grid goes first.
struct ShownGrid {
  std::unique_ptr<ImageDocument> document = std::make_unique<ImageDocument>();
  std::unique_ptr<THexGrid> grid = std::make_unique<THexGrid>(*document);
  THexGrid* operator->() const { return grid.get(); }
};

ShownGrid MakeGrid(std::int32_t bytes, TViewMode mode, DataSize size, bool random = false) {
  ShownGrid shown;
  THexGrid* grid = shown.grid.get();
  grid->SetDefaultColWidth(mode == TViewMode::vmBIN ? 70 : 30);
  grid->SetDefaultRowHeight(15);
  grid->SetFixColWidth(60);
  grid->SetGridColCount((kWidth - 60) / grid->DefaultColWidth() + 1);
  grid->SetOptions(goRangeSelect | goVertLine | goHorzLine | goFixedVertLine | goFixedHorzLine);
  grid->SetDataCount(bytes);
  grid->SetDataSize(size);
  grid->SetViewMode(mode);
  if (random) shown.document->Change([](MemoryImage& image) { FillRandom(image); });
  shown.document->ClearHistory();
  shown.document->MarkSaved();
  grid->resize(kWidth + 40, kHeight + 40);
  grid->show();
  QApplication::processEvents();
  return shown;
}

void PaintLastRow(benchmark::State& state, std::int32_t bytes, TViewMode mode, DataSize size, bool random) {
  const long before = ResidentKiB();
  auto grid = MakeGrid(bytes, mode, size, random);
  const long after = ResidentKiB();
  grid->MoveTo({grid->ColCount() - 1, grid->RowCount() - 1});
  grid->SetSelection({1, grid->RowCount() - 20}, {grid->ColCount() / 2, grid->RowCount() - 1});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect area(0, 0, grid->ClientWidth(), grid->ClientHeight());
  for (auto _ : state) {
    QPainter painter(&image);
    grid->PaintGrid(painter, area);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["client_w"] = grid->ClientWidth();
  state.counters["client_h"] = grid->ClientHeight();
  state.counters["rows"] = static_cast<double>(grid->RowCount());
  state.counters["image_MiB"] = bytes / 1048576.0;
  state.counters["rss_growth_MiB"] = (after - before) / 1024.0;
}

void BM_Paint(benchmark::State& state) {
  const auto bytes = static_cast<std::int32_t>(state.range(0));
  const auto mode = static_cast<TViewMode>(state.range(1));
  const auto size = state.range(2) == 16 ? DataSize::dsWord : DataSize::dsByte;
  PaintLastRow(state, bytes, mode, size, state.range(3) == 1);
}

// Paging up through random 16-bit data: nearly every cell text is new to the paint, as when the user
// first scrolls through a freshly read chip.
void BM_PageThroughRandomWords(benchmark::State& state) {
  auto grid = MakeGrid(16 << 20, TViewMode::vmHEX, DataSize::dsWord, true);
  grid->MoveTo({1, grid->RowCount() - 1});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect area(0, 0, grid->ClientWidth(), grid->ClientHeight());
  const std::int64_t page = grid->ClientHeight() / grid->DefaultRowHeight();
  for (auto _ : state) {
    const std::int64_t top = grid->TopRow() > page ? grid->TopRow() - page : grid->RowCount() - 1;
    grid->SetTopRow(top);
    QPainter painter(&image);
    grid->PaintGrid(painter, area);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The first paint of a screen whose texts have no cached pictures yet (a new font colour each time).
void BM_PaintUncached(benchmark::State& state) {
  auto grid = MakeGrid(16 << 20, TViewMode::vmHEX, DataSize::dsByte);
  grid->MoveTo({grid->ColCount() - 1, grid->RowCount() - 1});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect area(0, 0, grid->ClientWidth(), grid->ClientHeight());
  int shade = 0;
  for (auto _ : state) {
    grid->SetFontColor(QColor(shade % 200, 0, 0));
    ++shade;
    QPainter painter(&image);
    grid->PaintGrid(painter, area);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}

// The last page of a random image in which every other byte of the shown rows was changed since the
// last save: each shown cell is compared with the saved state and half are drawn in the changed colour.
void BM_PaintChanged(benchmark::State& state) {
  const auto bytes = static_cast<std::int32_t>(state.range(0));
  auto grid = MakeGrid(bytes, TViewMode::vmHEX, DataSize::dsByte, true);
  const std::int64_t span = 1 << 16;
  grid.document->ChangeBytes(bytes - span, span, [&](MemoryImage& image) {
    for (std::int64_t i = bytes - span; i < bytes; i += 2) image.SetByte(i, image.GetByte(i) ^ 0xFF);
  });
  grid->MoveTo({grid->ColCount() - 1, grid->RowCount() - 1});
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRect area(0, 0, grid->ClientWidth(), grid->ClientHeight());
  for (auto _ : state) {
    QPainter painter(&image);
    grid->PaintGrid(painter, area);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["image_MiB"] = bytes / 1048576.0;
  state.counters["history_KiB"] = static_cast<double>(grid.document->HistoryBytes()) / 1024.0;
}

}  // namespace

BENCHMARK(BM_PaintChanged)->Arg(16 << 20)->Arg(MemoryImage::kMaxDataCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintUncached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageThroughRandomWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)
    ->ArgNames({"bytes", "mode", "bits", "random"})
    ->ArgsProduct({{256, 16 << 20, MemoryImage::kMaxDataCount}, {0, 1, 2, 3}, {8, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

namespace {

// Seconds since the process was started, from the kernel's record of its start.
double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: start time in clock ticks since boot
  const double start = std::stod(field) / sysconf(_SC_CLK_TCK);
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  uptime_file >> uptime;
  return uptime - start;
}

int MeasureStartup(int argc, char** argv) {
  QTemporaryDir fresh_profile;
  qputenv("XDG_CONFIG_HOME", fresh_profile.path().toLocal8Bit());
  QApplication application(argc, argv);
  QApplication::setApplicationName("Zembrix");
  QElapsedTimer in_process;
  in_process.start();
  TfrmMain window;
  window.show();
  QTimer::singleShot(0, [&] {
    window.repaint();
    std::printf("main window painted: %.1f ms after QApplication, %.0f ms after process start\n",
                in_process.nsecsElapsed() / 1e6, SecondsSinceProcessStart() * 1000);
    QApplication::quit();
  });
  return QApplication::exec();
}

int GrabMainWindow(int argc, char** argv, const char* file) {
  QTemporaryDir fresh_profile;
  qputenv("XDG_CONFIG_HOME", fresh_profile.path().toLocal8Bit());
  QApplication application(argc, argv);
  QApplication::setApplicationName("Zembrix");
  TfrmMain window;
  window.resize(1000, 600);
  window.show();
  QApplication::processEvents();
  THexGrid* grid = window.CodeGrid;
  grid->SetDataCount(16 << 20);
  window.Images().code.Change([](MemoryImage& image) { FillRandom(image); });
  grid->MoveTo({grid->ColCount() - 1, grid->RowCount() - 1});
  grid->SetSelection({3, grid->RowCount() - 4}, {6, grid->RowCount() - 2});
  QApplication::processEvents();
  return window.grab().save(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--startup") == 0) return MeasureStartup(argc, argv);
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--grab") == 0) return GrabMainWindow(argc, argv, argv[i + 1]);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
