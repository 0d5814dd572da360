// Speed of the serial link over a pseudo-terminal: the round trip of a 32-byte line echoed by a peer
// thread on the master side, sustained reading through event-character chunks, the host's CPU time per
// byte against the time one byte takes on a 115200-baud line, and the time from a stop request to the end
// of a pending wait.
//
// The transfers are called from the benchmark's own thread on a thread object that is never started:
// the same code the routines run, without a thread switch per iteration.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "link/send_thread.h"
#include "link/send_thread_slot.h"
#include "link/serial_port.h"

namespace zembrix {
namespace {

// One byte on a 115200-baud line with 8N1 framing (10 bits).
constexpr double kByteTimeUs = 10.0 / 115200.0 * 1e6;

double ThreadCpuUs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// A pty whose master side is served by a peer thread running serve(master_fd, stop).
class PtyPeer {
 public:
  template <typename Serve>
  explicit PtyPeer(Serve serve) {
    char name[128];
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this, serve] { serve(master_, stop_); });
  }
  ~PtyPeer() {
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::close(slave_);
  }
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1, slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool WaitIn(int fd) {
  pollfd in{fd, POLLIN, 0};
  return poll(&in, 1, 20) > 0;
}

void WriteAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop) {
  while (size > 0 && !stop) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, 20);
    }
  }
}

void Echo(int master, const std::atomic<bool>& stop) {
  char buffer[4096];
  while (!stop) {
    if (!WaitIn(master)) continue;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) WriteAll(master, buffer, static_cast<std::size_t>(n), stop);
  }
}

void OpenOn(TComm& comm, const std::string& path) {
  ApplyMainPortDesign(comm);
  comm.SetDeviceName(path);
  comm.SetBaudRate(br115200);
  comm.Open();
}

void BM_RoundTrip32ByteLine(benchmark::State& state) {
  PtyPeer peer(Echo);
  TComm comm;
  OpenOn(comm, peer.Path());
  auto thread = TSendThread::Create(true, comm);
  thread->SetTimeouts(100, 1, 100, 1, 100, 1);
  thread->SetEventChar('\n');
  const std::string line = std::string(31, 'R') + "\n";
  std::uint8_t buffer[kTransferBufferSize];
  std::size_t bytes = 0;
  const double cpu_start = ThreadCpuUs();
  for (auto _ : state) {
    thread->WriteStr(line);
    std::size_t got = 0;
    while (got < line.size()) got += thread->ReadToEvtChar(buffer);
    bytes += line.size() + got;
  }
  const double cpu_per_byte = (ThreadCpuUs() - cpu_start) / static_cast<double>(bytes);
  state.counters["host_cpu_us_per_byte"] = cpu_per_byte;
  state.counters["cpu_pct_of_115200_byte"] = 100.0 * cpu_per_byte / kByteTimeUs;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RoundTrip32ByteLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer sends 64 KiB as 64-byte lines each time the host asks with one byte.
void LineSource(int master, const std::atomic<bool>& stop) {
  std::string block;
  for (int i = 0; i < 1024; ++i) block += std::string(63, static_cast<char>('a' + i % 26)) + "\n";
  char request[64];
  while (!stop) {
    if (!WaitIn(master)) continue;
    if (::read(master, request, sizeof request) > 0) WriteAll(master, block.data(), block.size(), stop);
  }
}

void BM_SustainedRead64KiB(benchmark::State& state) {
  PtyPeer peer(LineSource);
  TComm comm;
  OpenOn(comm, peer.Path());
  auto thread = TSendThread::Create(true, comm);
  thread->SetTimeouts(100, 1, 100, 1, 100, 1);
  thread->SetEventChar('\n');
  std::uint8_t buffer[kTransferBufferSize];
  constexpr std::size_t kTotal = 64 * 1024;
  std::size_t bytes = 0;
  const double cpu_start = ThreadCpuUs();
  for (auto _ : state) {
    thread->WriteStr("G");
    std::size_t got = 0;
    while (got < kTotal) got += thread->ReadToEvtChar(buffer);
    bytes += got;
  }
  const double cpu_per_byte = (ThreadCpuUs() - cpu_start) / static_cast<double>(bytes);
  state.counters["host_cpu_us_per_byte"] = cpu_per_byte;
  state.counters["cpu_pct_of_115200_byte"] = 100.0 * cpu_per_byte / kByteTimeUs;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_SustainedRead64KiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void Silent(int master, const std::atomic<bool>& stop) {
  char buffer[256];
  while (!stop) {
    if (WaitIn(master)) [[maybe_unused]]
      auto n = ::read(master, buffer, sizeof buffer);
  }
}

// From the stop request to the end of the thread's pending read (its OnDone clearing the slot).
void BM_StopToEndOfPendingWait(benchmark::State& state) {
  PtyPeer peer(Silent);
  TComm comm;
  OpenOn(comm, peer.Path());
  for (auto _ : state) {
    SendThreadSlot slot;
    auto thread = TSendThread::Create(true, comm);
    std::atomic<bool> waiting{false};
    thread->OnRun = [&] {
      thread->SetTimeouts(0, 0, 0, 0, 0, 1);
      waiting = true;
      std::string text;
      thread->ReadExact(text, 16);
    };
    thread->OnDone = [&] { slot.Clear(); };
    thread->OnException = [](const std::string&) {};
    slot.Assign(thread);
    thread->Resume();
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the read block
    const auto start = std::chrono::steady_clock::now();
    slot.RequestStop(true);
    slot.WaitUntilClear();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    thread->WaitFor();
  }
}
BENCHMARK(BM_StopToEndOfPendingWait)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);

}  // namespace
}  // namespace zembrix

BENCHMARK_MAIN();
