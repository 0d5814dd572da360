// Writing and verifying a whole flash in circuit through an FTDI chip in synchronous bit-bang mode (the fake
// libftdi with the chip model on its pins), against the same firmware through the serial port's modem
// lines, in the same run. On the FTDI adapter the cost is the USB transfers (about 1 ms each on an FT232R
// at full speed), the pin states clocked at the bit clock, and the chip's waits, which the host times; on
// the modem lines every line call is a USB control transfer of about 1 ms through a USB serial adapter.
// Counters: transfers, bytes per transfer, pin states per instruction (AVR) or per word (PIC), and the
// times these give (ftdi_s, modem_s) with their ratio. The page AVR uses the datasheet's waits (no polling),
// as on a real adapter where a poll costs a transfer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "../icp_rig.h"
#include "adapters/adapter_settings.h"
#include "chip_pins.h"
#include "devices/families/avr_page_icp.h"
#include "fake_ftdi.h"

namespace zembrix {
namespace {

class Observer : public OperationObserver {};

struct Figures {
  AdapterCounts counts;
  double waits_s = 0;
  std::uint64_t instructions = 0;  // AVR instructions or PIC words, write and verify
  bool verified = false;           // the Verify found the chip equal to the image
};

// Fills the whole code area, writes it (the erase included where the family erases) and verifies it.
Figures WriteAndVerify(SimulatedIcpRig& rig, std::int64_t instructions_per_word) {
  IcpFamilyCore& icp = rig.Icp();
  Figures figures;
  icp.Sleep = [&figures](std::chrono::milliseconds ms) {
    figures.waits_s += static_cast<double>(ms.count()) / 1000.0;
    std::this_thread::sleep_for(ms);
  };
  auto* page = dynamic_cast<AvrPageIcpCore*>(rig.device.get());
  if (page != nullptr) page->UsePolling = false;
  MemoryImage& code = rig.images.code.TransferImage();
  std::int64_t words = 0;
  for (std::size_t i = 0; i < rig.device->Areas().size(); ++i) {
    const TAreaData& area = rig.device->Areas()[i];
    const bool is_code = area.Kind == AreaKind::akCode;
    rig.device->State().SetAreaTicked(i, is_code);
    if (is_code) words = area.EndAddr - area.StartAddr + 1;
  }
  const bool pic = icp.Protocol() != IcpProtocol::kAvr;
  for (std::int64_t p = 0; p < words; ++p) {
    const auto w = static_cast<std::uint16_t>((p * 0x9E37 + 0x1234) & (pic ? 0x3FFF : 0xFFFF));
    code.SetByte(2 * p, static_cast<std::uint8_t>(w >> 8));
    code.SetByte(2 * p + 1, static_cast<std::uint8_t>(w & 0xFF));
  }
  Observer observer;
  icp.Adapter().ResetCounts();
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opVerify}) {
    rig.device->SelectRoutine(operation);
    rig.device->StartThread(observer);
    rig.device->WaitThreadDone();
    rig.device->WaitThreadFinished();
    if (page != nullptr) figures.waits_s += static_cast<double>(page->Counts().waited_us) / 1e6;
  }
  figures.verified = rig.device->Errors().empty();
  figures.counts = icp.Adapter().Counts();
  figures.instructions = static_cast<std::uint64_t>(2 * words * instructions_per_word);
  return figures;
}

void Report(benchmark::State& state, const char* file, const char* name, IcpProtocol protocol,
            std::int64_t instructions_per_word) {
  const std::string catalogue = ShippedCatalogue(file);
  Figures ftdi, modem;
  for (auto _ : state) {
    {
      SimulatedIcpRig lines(catalogue, name);
      modem = WriteAndVerify(lines, instructions_per_word);
    }
    fake_ftdi::Reset();
    SimulatedIcpRig rig(catalogue, name);
    auto chip = std::dynamic_pointer_cast<InCircuitChip>(rig.comm.SimulatedPeerOf());
    rig.device.reset();
    fake_ftdi::Device device;
    device.serial = "BENCH";
    device.target = std::make_shared<fake_ftdi::ChipPins>(chip, DefaultWiring(protocol), protocol, 0);
    fake_ftdi::Plug(device);
    rig.comm.SetDeviceName("ftdi:BENCH");
    rig.device = OpenDevice(rig.catalogue, name, rig.host);
    ftdi = WriteAndVerify(rig, instructions_per_word);
    rig.device.reset();
    fake_ftdi::Reset();
  }
  if (!ftdi.verified || !modem.verified)
    state.SkipWithError("the chip differs from the image after the write");
  const double transfers = static_cast<double>(ftdi.counts.transfers);
  const double bytes = static_cast<double>(ftdi.counts.bytes_out);
  const double clock = FtdiSettings::kDefaultBitClockHz;
  const double ftdi_s = transfers * 1e-3 + bytes / clock + ftdi.waits_s;
  const double modem_s = static_cast<double>(modem.counts.Total()) * 1e-3 + modem.waits_s;
  state.counters["transfers"] = transfers;
  state.counters["bytes_per_transfer"] = bytes / transfers;
  state.counters["states_per_instruction"] = bytes / static_cast<double>(ftdi.instructions);
  state.counters["waits_s"] = ftdi.waits_s;
  state.counters["ftdi_s"] = ftdi_s;
  state.counters["modem_calls"] = static_cast<double>(modem.counts.Total());
  state.counters["modem_s"] = modem_s;
  state.counters["modem_over_ftdi"] = modem_s / ftdi_s;
}

// 32 KiB of flash: 16 K words, each a low and a high load to write and a high and a low read to verify.
void BM_ATmega328P_32KiB(benchmark::State& state) {
  Report(state, "icp_avr_page.chp", "ATmega328P_ICP", IcpProtocol::kAvr, 2);
}
// The whole 8 K words: per word, the load or read command and its data frame (plus the increments).
void BM_PIC16F877A_8Kwords(benchmark::State& state) {
  Report(state, "icp_pic.chp", "PIC16F877A_ICP", IcpProtocol::kPic16, 1);
}

BENCHMARK(BM_ATmega328P_32KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PIC16F877A_8Kwords)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace zembrix
