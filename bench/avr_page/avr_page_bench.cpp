// Writing and verifying a firmware in circuit, counted in port calls: every DTR, RTS and break change that
// reaches the port and every CTS read is one system call on a real port, and the waits are the chip's.
// From the counts the time on a real port follows as calls x (time per call) + waits; the counters give
// it for 1 ms and for 2 us per call, for the Write (erase included) and the Verify of the whole flash. The
// page-mode ATmega328P is measured with the datasheet's waits (no polling: on a real port the chip's own
// cycle decides how much polling saves), against the AT90S8515 written byte by byte with its fixed 7 ms
// waits, for the same firmware.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "../icp_rig.h"
#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/families/avr_page_icp.h"
#include "image/image_document.h"
#include "link/serial_port.h"
#include "sim/chips/in_circuit_factory.h"

namespace zembrix {
namespace {

class Observer : public OperationObserver {};

struct Run {
  std::uint64_t write_calls = 0, verify_calls = 0;
  double waits_ms = 0;  // all of them are the write's
};

// Writes (erase included where the family erases) and then verifies `bytes` of firmware.
Run WriteAndVerify(const char* file, const std::string& name, std::int64_t bytes) {
  SimulatedIcpRig rig(ShippedCatalogue(file), name);
  Workspace& images = rig.images;
  const std::unique_ptr<DeviceCore>& device = rig.device;
  IcpFamilyCore& icp = rig.Icp();
  Run run;
  // The family's millisecond waits (Programming Enable, the AT90S byte waits) are counted, and slept, so
  // that the chip model stays in step.
  icp.Sleep = [&run](std::chrono::milliseconds ms) {
    run.waits_ms += static_cast<double>(ms.count());
    std::this_thread::sleep_for(ms);
  };
  auto* page = dynamic_cast<AvrPageIcpCore*>(device.get());
  if (page != nullptr) page->UsePolling = false;
  MemoryImage& code = images.code.TransferImage();
  for (std::int64_t i = 0; i < bytes && i < code.DataCount(); ++i)
    code.SetByte(i, static_cast<std::uint8_t>(i * 37 + 11));
  for (std::size_t i = 0; i < device->Areas().size(); ++i)
    device->State().SetAreaTicked(i, device->Areas()[i].Kind == AreaKind::akCode);
  Observer observer;
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opVerify}) {
    // The Verify is the one that follows the Write, as the command line and the window run it.
    if (operation == DeviceOperation::opVerify) device->ArmVerifyAfterWrite();
    icp.Adapter().ResetCounts();
    device->SelectRoutine(operation);
    device->StartThread(observer);
    device->WaitThreadDone();
    device->WaitThreadFinished();
    (operation == DeviceOperation::opWrite ? run.write_calls : run.verify_calls) +=
        icp.Adapter().Counts().Total();
    if (page != nullptr) run.waits_ms += static_cast<double>(page->Counts().waited_us) / 1000.0;
  }
  return run;
}

void Report(benchmark::State& state, const char* file, const char* name) {
  const std::int64_t bytes = state.range(0);
  Run run;
  for (auto _ : state) run = WriteAndVerify(file, name, bytes);
  const double waits = run.waits_ms / 1000.0;
  const auto write = static_cast<double>(run.write_calls), verify = static_cast<double>(run.verify_calls);
  state.counters["write_calls"] = write;
  state.counters["verify_calls"] = verify;
  state.counters["waits_s"] = waits;
  state.counters["write_1ms_s"] = write * 1e-3 + waits;
  state.counters["verify_1ms_s"] = verify * 1e-3;
  state.counters["write_2us_s"] = write * 2e-6 + waits;
  state.counters["verify_2us_s"] = verify * 2e-6;
}

void BM_ATmega328P_WriteVerify(benchmark::State& state) {
  Report(state, "icp_avr_page.chp", "ATmega328P_ICP");
}
void BM_AT90S8515_WriteVerify(benchmark::State& state) {
  Report(state, "icp_avr.chp", "AT90S8515_ICP");
}

BENCHMARK(BM_ATmega328P_WriteVerify)
    ->ArgName("bytes")
    ->Arg(1024)
    ->Arg(32768)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_AT90S8515_WriteVerify)
    ->ArgName("bytes")
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace zembrix
