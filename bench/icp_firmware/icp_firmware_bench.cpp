// A firmware written and verified in circuit, as `zembrix-cli write` does it (the Write, then the Verify
// that follows it), on one part of each in-circuit family, for a 1 KiB firmware and for one that fills
// the flash. Counted in port calls: every DTR, RTS and break change that reaches the port and every CTS
// read is one system call on a real port, so the time on a real adapter is calls x (time per call) plus
// the chip's waits. The counters give that time at 1 ms per call (a USB serial adapter) and at 2 us (a
// motherboard port). The waits are slept for real so that the chip models, which time their own cycles,
// stay in step; polling is off so that the waits are the datasheets' and the figures repeat.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "../icp_rig.h"
#include "devices/families/avr_page_icp.h"
#include "image/image_document.h"

namespace zembrix {
namespace {

class Observer : public OperationObserver {};

struct Run {
  std::uint64_t write_calls = 0, verify_calls = 0;
  double waits_ms = 0;
};

void RunOperation(DeviceCore& device, DeviceOperation operation) {
  Observer observer;
  device.SelectRoutine(operation);
  device.StartThread(observer);
  device.WaitThreadDone();
  device.WaitThreadFinished();
}

// `bytes` of firmware (0: the whole flash) from address 0, words of the area's width that are never
// erased words, the rest of the image erased words of that width.
Run WriteAndVerify(const char* file, const std::string& name, std::int64_t bytes) {
  SimulatedIcpRig rig(ShippedCatalogue(file), name);
  DeviceCore& device = *rig.device;
  IcpFamilyCore& icp = rig.Icp();
  Run run;
  icp.Sleep = [&run](std::chrono::milliseconds ms) {
    run.waits_ms += static_cast<double>(ms.count());
    std::this_thread::sleep_for(ms);
  };
  auto* page = dynamic_cast<AvrPageIcpCore*>(&device);
  if (page != nullptr) page->UsePolling = false;
  std::int32_t width = 16;
  for (std::size_t i = 0; i < device.Areas().size(); ++i) {
    const bool code = device.Areas()[i].Kind == AreaKind::akCode;
    device.State().SetAreaTicked(i, code);
    if (code) width = device.Areas()[i].Width;
  }
  MemoryImage& image = rig.images.code.TransferImage();
  const std::int64_t size = bytes == 0 ? image.DataCount() : std::min<std::int64_t>(bytes, image.DataCount());
  const unsigned mask = width >= 16 ? 0xFFFFu : (1u << width) - 1u;
  for (std::int64_t p = 0; 2 * p + 1 < image.DataCount(); ++p) {
    const unsigned word = 2 * p + 1 < size
                              ? (static_cast<unsigned>(p) * 0x2F1Bu + 0x0107u) & mask & ~1u  // never all ones
                              : mask;
    image.SetByte(2 * p, static_cast<std::uint8_t>(word >> 8));
    image.SetByte(2 * p + 1, static_cast<std::uint8_t>(word & 0xFF));
  }
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opVerify}) {
    // The Verify is the one that follows the Write, as the command line and the window run it.
    if (operation == DeviceOperation::opVerify) device.ArmVerifyAfterWrite();
    icp.Adapter().ResetCounts();
    RunOperation(device, operation);
    (operation == DeviceOperation::opWrite ? run.write_calls : run.verify_calls) +=
        icp.Adapter().Counts().Total();
    if (page != nullptr) run.waits_ms += static_cast<double>(page->Counts().waited_us) / 1000.0;
  }
  if (device.DifferenceCount() != 0) {
    for (const std::string& line : device.Errors()) fprintf(stderr, "%s\n", line.c_str());
    throw std::runtime_error(name + ": the verify found differences");
  }
  return run;
}

void Report(benchmark::State& state, const char* file, const char* name) {
  Run run;
  for (auto _ : state) run = WriteAndVerify(file, name, state.range(0));
  const double waits = run.waits_ms / 1000.0;
  const auto write = static_cast<double>(run.write_calls), verify = static_cast<double>(run.verify_calls);
  state.counters["write_calls"] = write;
  state.counters["verify_calls"] = verify;
  state.counters["waits_s"] = waits;
  state.counters["total_1ms_s"] = (write + verify) * 1e-3 + waits;
  state.counters["total_2us_s"] = (write + verify) * 2e-6 + waits;
}

void BM_PIC16F84A(benchmark::State& state) {
  Report(state, "icp_pic.chp", "PIC16F84A_ICP");
}
void BM_PIC16F877A(benchmark::State& state) {
  Report(state, "icp_pic.chp", "PIC16F877A_ICP");
}
void BM_AT90S8515(benchmark::State& state) {
  Report(state, "icp_avr.chp", "AT90S8515_ICP");
}
void BM_ATmega328P(benchmark::State& state) {
  Report(state, "icp_avr_page.chp", "ATmega328P_ICP");
}

// bytes 0: the whole flash.
#define ZEMBRIX_FIRMWARE_BENCH(fn) \
  BENCHMARK(fn)->ArgName("bytes")->Arg(1024)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime()
ZEMBRIX_FIRMWARE_BENCH(BM_PIC16F84A);
ZEMBRIX_FIRMWARE_BENCH(BM_PIC16F877A);
ZEMBRIX_FIRMWARE_BENCH(BM_AT90S8515);
ZEMBRIX_FIRMWARE_BENCH(BM_ATmega328P);

}  // namespace
}  // namespace zembrix
