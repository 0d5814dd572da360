// Line calls per program word for the in-circuit families, reading and writing through the simulated port
// to the chip models, with unchanged levels skipped and without: each call is a system call on a real
// port, so this is what an operation costs beyond its fixed waits. The writes' waits are left out here
// (they are fixed by the chips, not by the line traffic). Counters per word: calls that reached the port
// (set_calls), CTS reads, and calls left out.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "../icp_rig.h"
#include "adapters/modem_line_adapter.h"
#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/families/icp_family.h"
#include "image/memory_image.h"
#include "link/serial_port.h"
#include "sim/chips/in_circuit_factory.h"
#include "timing/loop_time.h"

namespace zembrix {
namespace {

constexpr int kWords = 256;

const char* const kCatalogue =
    "[Chip "
    "PIC16F84A_ICP]\nInitClass=TfrmMICROCHIP_PIC_ICP\nArea_1_content=FLASH|f\nArea_1_data=CODE,0,$FF,14\n"
    "[Chip AT90S8515_ICP]\nInitClass=TfrmATMEL_AVR_ICP\nArea_1_content=FLASH|f\nArea_1_data=CODE,0,$FF,16\n";

class Observer : public OperationObserver {};

void RunLines(benchmark::State& state, const char* name, DeviceOperation operation) {
  const bool skip = state.range(0) != 0;
  SetLoopTimeUs(1000.0);  // no busy-wait: only the line traffic is measured
  SimulatedIcpRig rig(kCatalogue, name);
  MemoryImage& code = rig.images.code.TransferImage();
  const std::unique_ptr<DeviceCore>& device = rig.device;
  IcpFamilyCore& icp = rig.Icp();
  icp.Sleep = [](std::chrono::milliseconds) {};
  dynamic_cast<ModemLineAdapter&>(icp.Adapter()).SetSkipUnchanged(skip);
  icp.State().SetAreaTicked(0, true);
  // Program words of mixed bits, as code has them.
  for (std::int32_t i = 0; i < code.DataCount(); ++i) code.SetByte(i, static_cast<std::uint8_t>(i * 37 + 11));
  Observer observer;
  AdapterCounts total;
  std::int64_t words = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    icp.Adapter().ResetCounts();
    device->SelectRoutine(operation);
    device->StartThread(observer);
    device->WaitThreadDone();
    device->WaitThreadFinished();
    const AdapterCounts& c = icp.Adapter().Counts();
    total.dtr += c.dtr;
    total.rts += c.rts;
    total.brk += c.brk;
    total.cts += c.cts;
    total.skipped += c.skipped;
    words += kWords;
  }
  const double per_word = 1.0 / static_cast<double>(words);
  state.counters["set_calls_per_word"] = static_cast<double>(total.Sets()) * per_word;
  state.counters["cts_reads_per_word"] = static_cast<double>(total.cts) * per_word;
  state.counters["skipped_per_word"] = static_cast<double>(total.skipped) * per_word;
  state.counters["wall_us_per_word"] =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() * per_word;
}

void BM_PicRead(benchmark::State& state) {
  RunLines(state, "PIC16F84A_ICP", DeviceOperation::opRead);
}
void BM_PicWrite(benchmark::State& state) {
  RunLines(state, "PIC16F84A_ICP", DeviceOperation::opWrite);
}
void BM_AvrRead(benchmark::State& state) {
  RunLines(state, "AT90S8515_ICP", DeviceOperation::opRead);
}
void BM_AvrWrite(benchmark::State& state) {
  RunLines(state, "AT90S8515_ICP", DeviceOperation::opWrite);
}

BENCHMARK(BM_PicRead)->ArgName("skip")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PicWrite)->ArgName("skip")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvrRead)->ArgName("skip")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvrWrite)->ArgName("skip")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zembrix
