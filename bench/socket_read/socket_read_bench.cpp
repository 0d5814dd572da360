// Reading a 64 KiB EPROM from zembrix-sim over a pseudo-terminal, the way the CLI and the window do: the
// E27512 opened from the shipped catalogue, its CODE area read by the EPROM family's routine through the
// POSIX backend. Reports the wall time of one read and the host's CPU time per byte received, also as a
// share of the time one byte takes on the line at 115200 baud (86.8 us).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/programmer_board_link.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {
namespace {

constexpr double kByteTimeUs = 86.8;
constexpr double kBytes = 65536;

// zembrix-sim serving its board on a new pseudo-terminal, for as long as this object lives.
class SimProcess {
 public:
  SimProcess() {
    link_ = std::filesystem::temp_directory_path() / ("zembrix-bench-" + std::to_string(getpid()));
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execl(ZEMBRIX_SIM_PATH, ZEMBRIX_SIM_PATH, "--link", link_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Wait for "ready PATH".
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.rfind("ready", 0) != 0) throw std::runtime_error("zembrix-sim did not start: " + line);
  }
  ~SimProcess() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string Link() const { return link_.string(); }

 private:
  std::filesystem::path link_;
  pid_t pid_ = -1;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Keeps the text of a failed operation instead of printing it.
class QuietObserver : public OperationObserver {
 public:
  bool KeepsThreadExceptions() const override { return true; }
  void ThreadException(const std::string& text) override {
    std::lock_guard lock(mutex);
    failures.push_back(text);
  }
  std::mutex mutex;
  std::vector<std::string> failures;
};

// An EPROM opened on zembrix-sim's port with its board switched to the EPROM family.
struct EpromOnSim {
  explicit EpromOnSim(const char* name) {
    LoadCatalogueFiles({ZEMBRIX_CATALOGUE_DIR}, catalogue, errors);
    comm.SetDeviceName(sim.Link());
    comm.SetEventsEnabled(false);  // as on the main window's port
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    host.comm = &comm;
    device = OpenDevice(catalogue, name, host);
    if (!device) throw std::runtime_error("the device does not open");
    device->State().SetAreaTicked(0, true);
    SelectFamily();
  }
  // The board starts with no family; the bench selects it as detection would have, once, outside the
  // measured operations (on its own thread, as every exchange runs on one).
  void SelectFamily();
  // One operation through the engine; returns the process CPU seconds it took.
  double Run(DeviceOperation operation) {
    device->SelectRoutine(operation);
    const double cpu_before = ProcessCpuSeconds();
    device->StartThread(observer);
    device->WaitThreadDone();
    return ProcessCpuSeconds() - cpu_before;
  }

  void ReportFailures(benchmark::State& state) {
    std::lock_guard lock(observer.mutex);
    if (!observer.failures.empty()) {
      state.SkipWithError(observer.failures.front().c_str());
      state.counters["failed_operations"] = static_cast<double>(observer.failures.size());
    }
  }

  SimProcess sim;
  DeviceCatalogue catalogue;
  std::vector<CatalogueError> errors;
  Workspace images;
  MemoryImage& code = images.code.TransferImage();
  MemoryImage& eeprom = images.eeprom.TransferImage();
  TComm comm;
  DeviceHost host;
  std::unique_ptr<DeviceCore> device;
  QuietObserver observer;
};

void EpromOnSim::SelectFamily() {
  device->SetConnected(true);
  device->StartThreadWith(
      [&] {
        device->Board()->RunRoutineOnPort([&] {
          TSendThread& thread = device->Thread();
          thread.Purge();
          thread.SetTimeouts(100, 1, 100, 1, 100, 1);
          thread.SetEventChar('>');
          thread.WriteStr("S 4\r");
          std::uint8_t buffer[1024];
          thread.ReadToEvtChar(buffer);
        });
      },
      observer);
  device->WaitThreadDone();
  std::lock_guard lock(observer.mutex);
  if (!observer.failures.empty()) throw std::runtime_error("family selection: " + observer.failures.front());
}

void BM_ReadEprom64KiBFromSimOverPty(benchmark::State& state) {
  EpromOnSim rig("E27512");
  double cpu = 0;
  for (auto _ : state) cpu += rig.Run(DeviceOperation::opRead);
  if (rig.code.GetByte(0xFFFF) != 0xFF) state.SkipWithError("the read did not reach the last byte");
  rig.ReportFailures(state);
  const double cpu_us_per_byte = cpu / static_cast<double>(state.iterations()) / kBytes * 1e6;
  state.counters["cpu_us_per_byte"] = cpu_us_per_byte;
  state.counters["cpu_share_of_byte_time_pct"] = cpu_us_per_byte / kByteTimeUs * 100;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ReadEprom64KiBFromSimOverPty)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Writing waits for the echo of every 16-value line: the figure is the time per line on the wire.
void BM_WriteEprom2KiBToSimOverPty(benchmark::State& state) {
  EpromOnSim rig("E2716");
  double wall = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rig.Run(DeviceOperation::opWrite);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  rig.ReportFailures(state);
  state.counters["ms_per_line"] = wall / static_cast<double>(state.iterations()) / 129 * 1e3;
}
BENCHMARK(BM_WriteEprom2KiBToSimOverPty)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
