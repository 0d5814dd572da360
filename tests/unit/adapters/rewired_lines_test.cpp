// The wiring table is data: each family, on an adapter whose pins sit on other lines, some of them
// inverted, writes, verifies and reads the chip just as on the wiring it has always had. The chip model
// sits behind a peer that undoes the wiring, so a pin driven on the wrong line or at the wrong level
// reaches the chip as the wrong signal.
#include <gtest/gtest.h>

#include "adapters/wiring.h"
#include "devices/families/icp_family.h"
#include "icp_fixture.h"
#include "link/serial_device.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

// Host lines in, the chip's own wiring out: each pin's level is worked out from the adapter's wiring and
// put on the line the chip model listens to.
class RewiredPeer : public SimulatedPeer {
 public:
  RewiredPeer(std::shared_ptr<InCircuitChip> chip, const IcpWiring& wiring, IcpProtocol protocol)
      : chip_(std::move(chip)), wiring_(wiring), chip_wiring_(DefaultWiring(protocol)) {}

  void OutputLinesChanged(const HostOutputLines& host) override {
    std::array<bool, kIcpLineCount> on{};
    on[static_cast<std::size_t>(IcpLine::kTxd)] = host.brk;
    on[static_cast<std::size_t>(IcpLine::kRts)] = host.rts;
    on[static_cast<std::size_t>(IcpLine::kDtr)] = host.dtr;
    std::array<bool, kIcpLineCount> chip_on{};
    for (IcpRole role : {IcpRole::kVpp, IcpRole::kClock, IcpRole::kDataOut}) {
      const PinWiring& pin = wiring_.Of(role);
      const bool level = on[static_cast<std::size_t>(pin.line)] != pin.inverted;
      const PinWiring& chip_pin = chip_wiring_.Of(role);
      chip_on[static_cast<std::size_t>(chip_pin.line)] = level != chip_pin.inverted;
    }
    chip_->OutputLinesChanged({chip_on[static_cast<std::size_t>(IcpLine::kDtr)],
                               chip_on[static_cast<std::size_t>(IcpLine::kRts)],
                               chip_on[static_cast<std::size_t>(IcpLine::kTxd)]});
  }

  std::uint32_t ModemStatus() const override {
    const bool level = (chip_->ModemStatus() & kModemCts) != 0;  // the chip's data pin, on CTS
    const PinWiring& pin = wiring_.Of(IcpRole::kDataIn);
    if (level == pin.inverted) return 0;
    switch (pin.line) {
      case IcpLine::kCts:
        return kModemCts;
      case IcpLine::kDsr:
        return kModemDsr;
      case IcpLine::kRi:
        return kModemRing;
      case IcpLine::kDcd:
        return kModemRlsd;
      default:
        return 0;
    }
  }

 private:
  std::shared_ptr<InCircuitChip> chip_;
  IcpWiring wiring_;
  IcpWiring chip_wiring_;
};

std::uint16_t ChipCodeWord(InCircuitChip& chip, std::int32_t word) {
  if (auto* avr = dynamic_cast<AvrSerialChip*>(&chip)) return avr->FlashWord(word);
  if (auto* page = dynamic_cast<AvrPageChip*>(&chip)) return page->FlashWord(word);
  return dynamic_cast<Pic16IcspChip&>(chip).CodeWord(word);
}

struct Rig {
  Rig(const char* catalogue_file, const std::string& name, const IcpWiring& wiring, IcpProtocol protocol) {
    SetLoopTimeUs(1000.0);
    catalogue.AddText(icp_test::ShippedCatalogue(catalogue_file));
    DeviceDescription description;
    ReadDescription(catalogue, name, description);
    chip = MakeInCircuitChip(catalogue.ReadString("Chip " + name, "InitClass"), name, description.Areas);
    comm.SetDeviceName("sim");
    comm.SetSimulatedPeer(std::make_shared<RewiredPeer>(chip, wiring, protocol));
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    host.comm = &comm;
    host.adapter.wiring.For(protocol) = wiring;
    device = OpenDevice(catalogue, name, host);
  }
  std::optional<std::string> Run(DeviceOperation operation) {
    icp_test::RunObserver observer;
    device->SelectRoutine(operation);
    device->StartThread(observer);
    device->WaitThreadDone();
    device->WaitThreadFinished();
    return observer.Exception();
  }

  DeviceCatalogue catalogue;
  Workspace images;
  TComm comm;
  DeviceHost host;
  std::shared_ptr<InCircuitChip> chip;
  std::unique_ptr<DeviceCore> device;
};

TEST(RewiredModemLines, EveryFamilyWritesVerifiesAndReadsThroughAnotherWiring) {
  struct Case {
    const char* catalogue;
    const char* device;
    IcpProtocol protocol;
    const char* wiring;
  };
  const Case cases[] = {
      {"icp_avr.chp", "AT90S2313_ICP", IcpProtocol::kAvr, ""},
      {"icp_avr.chp", "AT90S2313_ICP", IcpProtocol::kAvr, "VPP=DTR CLOCK=!TXD DATAOUT=!RTS DATAIN=!DSR"},
      {"icp_avr_page.chp", "ATmega328P_ICP", IcpProtocol::kAvr, "VPP=RTS CLOCK=DTR DATAOUT=TXD DATAIN=RI"},
      {"icp_pic.chp", "PIC16F84A_ICP", IcpProtocol::kPic16, ""},
      {"icp_pic.chp", "PIC16F84A_ICP", IcpProtocol::kPic16, "VPP=!DTR CLOCK=!TXD DATAOUT=RTS DATAIN=!DCD"},
  };
  constexpr std::int32_t kWords = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.wiring);
    const std::optional<IcpWiring> wiring = ParseWiring(c.wiring, DefaultWiring(c.protocol));
    ASSERT_TRUE(wiring);
    Rig rig(c.catalogue, c.device, *wiring, c.protocol);
    ASSERT_NE(rig.device, nullptr);
    for (std::size_t i = 0; i < rig.device->Areas().size(); ++i) {
      const bool code = rig.device->Areas()[i].Kind == AreaKind::akCode;
      if (code)
        rig.device->State().ChangeArea(i,
                                       [&](TAreaData& area) { area.EndAddr = area.StartAddr + kWords - 1; });
      rig.device->State().SetAreaTicked(i, code);
    }
    MemoryImage& image = rig.images.code.TransferImage();
    const std::uint16_t mask = c.protocol == IcpProtocol::kPic16 ? 0x3FFF : 0xFFFF;
    for (std::int32_t p = 0; p < kWords; ++p) {
      const auto w = static_cast<std::uint16_t>((0x1357 + p * 0x2B1D) & mask);
      image.SetByte(2 * p, static_cast<std::uint8_t>(w >> 8));
      image.SetByte(2 * p + 1, static_cast<std::uint8_t>(w & 0xFF));
    }
    std::vector<std::uint8_t> written;
    for (std::int32_t i = 0; i < 2 * kWords; ++i) written.push_back(image.GetByte(i));
    if (c.protocol == IcpProtocol::kAvr) {
      ASSERT_EQ(rig.Run(DeviceOperation::opErase), std::nullopt);
    }
    ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
    for (std::int32_t p = 0; p < kWords; ++p) {
      ASSERT_EQ(ChipCodeWord(*rig.chip, p), written[2 * p] << 8 | written[2 * p + 1]) << "word " << p;
    }
    ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
    EXPECT_TRUE(rig.device->Errors().empty());
    for (std::int32_t p = 0; p < 2 * kWords; ++p) image.SetByte(p, 0);
    ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
    for (std::int32_t i = 0; i < 2 * kWords; ++i) {
      ASSERT_EQ(image.GetByte(i), written[i]) << "byte " << i;
    }
  }
}

}  // namespace
}  // namespace zembrix
