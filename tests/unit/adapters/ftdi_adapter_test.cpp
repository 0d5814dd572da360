// The FTDI adapter against the fake libftdi with a chip model on its pins: every family writes, verifies
// and reads (and writes its fuses) on two wirings, with and without the RS-232 cable's inversion; the data
// on the chip equals the image and no pin state moves the clock with the data. Then the stream's shape,
// the device's life (driver detached and given back, idle pins, the outputs turned on only once idle),
// the faults of a USB transfer, and the names and listing of devices.
#include "adapters/ftdi_adapter.h"

#include <gtest/gtest.h>

#include "adapters/ftdi_devices.h"
#include "adapters/ftdi_port_name.h"
#include "chip_pins.h"
#include "devices/families/icp_family.h"
#include "devices/families/pic_icp.h"
#include "fake_ftdi.h"
#include "icp_fixture.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

using fake_ftdi::ChipPins;

std::uint16_t ChipCodeWord(InCircuitChip& chip, std::int32_t word) {
  if (auto* avr = dynamic_cast<AvrSerialChip*>(&chip)) return avr->FlashWord(word);
  if (auto* page = dynamic_cast<AvrPageChip*>(&chip)) return page->FlashWord(word);
  return dynamic_cast<Pic16IcspChip&>(chip).CodeWord(word);
}

// A device on "ftdi:SERIAL" with its chip model on a fake FTDI device's pins.
struct FtdiRig {
  FtdiRig(const char* catalogue_file, const std::string& name, IcpProtocol protocol, const IcpWiring& wiring,
          std::uint8_t inverted, const std::string& serial = "FTZ1") {
    SetLoopTimeUs(1000.0);
    fake_ftdi::Reset();
    catalogue.AddText(icp_test::ShippedCatalogue(catalogue_file));
    DeviceDescription description;
    ReadDescription(catalogue, name, description);
    chip = MakeInCircuitChip(catalogue.ReadString("Chip " + name, "InitClass"), name, description.Areas);
    pins = std::make_shared<ChipPins>(chip, wiring, protocol, inverted);
    fake_ftdi::Device device;
    device.serial = serial;
    device.target = pins;
    ftdi = fake_ftdi::Plug(device);
    comm.SetDeviceName("ftdi:" + serial);
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    host.comm = &comm;
    host.adapter.wiring.For(protocol) = wiring;
    host.adapter.ftdi.inverted_lines = inverted;
    this->device = OpenDevice(catalogue, name, host);
  }
  ~FtdiRig() {
    device.reset();
    fake_ftdi::Reset();
  }
  std::optional<std::string> Run(DeviceOperation operation) {
    icp_test::RunObserver observer;
    device->SelectRoutine(operation);
    device->StartThread(observer);
    device->WaitThreadDone();
    device->WaitThreadFinished();
    return observer.Exception();
  }
  // Ticks the code area only, cut to `words`, and fills the image with a pattern of the area's width.
  void CodeOnly(std::int32_t words, std::uint16_t mask) {
    for (std::size_t i = 0; i < device->Areas().size(); ++i) {
      const bool code = device->Areas()[i].Kind == AreaKind::akCode;
      if (code)
        device->State().ChangeArea(i, [&](TAreaData& area) { area.EndAddr = area.StartAddr + words - 1; });
      device->State().SetAreaTicked(i, code);
    }
    MemoryImage& image = images.code.TransferImage();
    for (std::int32_t p = 0; p < words; ++p) {
      const auto w = static_cast<std::uint16_t>((0x2468 + p * 0x1F3B) & mask);
      image.SetByte(2 * p, static_cast<std::uint8_t>(w >> 8));
      image.SetByte(2 * p + 1, static_cast<std::uint8_t>(w & 0xFF));
    }
  }
  void TickOnly(std::initializer_list<AreaKind> kinds) {
    for (std::size_t i = 0; i < device->Areas().size(); ++i) {
      bool ticked = false;
      for (AreaKind kind : kinds) ticked = ticked || device->Areas()[i].Kind == kind;
      device->State().SetAreaTicked(i, ticked);
    }
  }

  DeviceCatalogue catalogue;
  Workspace images;
  TComm comm;
  DeviceHost host;
  std::shared_ptr<InCircuitChip> chip;
  std::shared_ptr<ChipPins> pins;
  std::size_t ftdi = 0;
  std::unique_ptr<DeviceCore> device;
};

struct FamilyCase {
  const char* catalogue;
  const char* device;
  IcpProtocol protocol;
  const char* rewired;  // another wiring, with lines a serial port could not carry
};
constexpr FamilyCase kFamilies[] = {
    {"icp_avr.chp", "AT90S2313_ICP", IcpProtocol::kAvr, "VPP=DTR CLOCK=!TXD DATAOUT=!RTS DATAIN=RXD"},
    {"icp_avr_page.chp", "ATmega328P_ICP", IcpProtocol::kAvr, "VPP=RI CLOCK=DCD DATAOUT=TXD DATAIN=!CTS"},
    {"icp_pic.chp", "PIC16F84A_ICP", IcpProtocol::kPic16, "VPP=!DSR CLOCK=DTR DATAOUT=!RXD DATAIN=RI"},
    {"icp_pic.chp", "PIC16F877A_ICP", IcpProtocol::kPic16, "VPP=DTR CLOCK=!RTS DATAOUT=!TXD DATAIN=CTS"},
};

TEST(FtdiAdapter, EveryFamilyWritesVerifiesReadsAndWritesFusesOnEachWiringAndInversion) {
  constexpr std::int32_t kWords = 12;
  for (const FamilyCase& family : kFamilies) {
    for (const char* wiring_text : {"", family.rewired}) {
      for (std::uint8_t inverted : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        SCOPED_TRACE(std::string(family.device) + " [" + wiring_text + "] inverted " +
                     std::to_string(inverted));
        const std::optional<IcpWiring> wiring = ParseWiring(wiring_text, DefaultWiring(family.protocol));
        ASSERT_TRUE(wiring);
        FtdiRig rig(family.catalogue, family.device, family.protocol, *wiring, inverted);
        ASSERT_NE(rig.device, nullptr);
        const bool pic = family.protocol == IcpProtocol::kPic16;
        rig.CodeOnly(kWords, pic ? 0x3FFF : 0xFFFF);
        MemoryImage& image = rig.images.code.TransferImage();
        std::vector<std::uint8_t> written;
        for (std::int32_t i = 0; i < 2 * kWords; ++i) written.push_back(image.GetByte(i));

        if (!pic) {
          ASSERT_EQ(rig.Run(DeviceOperation::opErase), std::nullopt);
        }
        ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
        for (std::int32_t p = 0; p < kWords; ++p) {
          ASSERT_EQ(ChipCodeWord(*rig.chip, p), written[2 * p] << 8 | written[2 * p + 1]) << "word " << p;
        }
        ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
        EXPECT_TRUE(rig.device->Errors().empty());
        ChipCodeWord(*rig.chip, 0);
        for (std::int32_t i = 0; i < 2 * kWords; ++i) image.SetByte(i, 0);
        ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
        for (std::int32_t i = 0; i < 2 * kWords; ++i) {
          ASSERT_EQ(image.GetByte(i), written[i]) << "byte " << i;
        }

        // Fuses: the page AVR's high fuse through the parameter tree, the PIC's configuration word.
        if (auto* page = dynamic_cast<AvrPageChip*>(rig.chip.get())) {
          rig.TickOnly({AreaKind::akHighFuse});
          ASSERT_TRUE(rig.device->State().SetParamByChoiceText("EESAVE", "Programmed"));
          ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
          EXPECT_EQ(page->Fuse(1) & 0x08, 0);
          ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
          EXPECT_TRUE(rig.device->Errors().empty());
        } else if (auto* pic_chip = dynamic_cast<Pic16IcspChip*>(rig.chip.get())) {
          rig.TickOnly({AreaKind::akConfig});
          ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
          EXPECT_EQ(pic_chip->ConfigWord() & 0x3FFF,
                    dynamic_cast<PicIcpCore&>(*rig.device).BuildAreaWord("CONFIG") & 0x3FFF);
          ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
          EXPECT_TRUE(rig.device->Errors().empty());
        }
        EXPECT_EQ(rig.pins->ClockAndDataTogether(), 0u);
      }
    }
  }
}

TEST(FtdiAdapter, StreamsAnInstructionInThreeStatesABitAndHoldsThePicClockHigh) {
  IcpWiring avr = DefaultWiring(IcpProtocol::kAvr);
  FtdiAdapter adapter("ftdi:", {}, avr, {});
  // 0x30 0x00 0x01 0x00, the fourth byte read: every data change is a state of its own, then rise, fall.
  const BitSequence read_signature = AvrInstructionSequence({{0x30, 0x00, 0x01, 0x00}, kAnswerFourth});
  const FtdiAdapter::Stream stream = adapter.StreamOf(std::span(&read_signature, 1));
  // Rise and fall for each of the 32 bits, plus a state for each of the 4 data changes (two in 0x30, one in
  // 0x01 and one back to 0 after it).
  EXPECT_EQ(stream.states.size(), 64u + 4u);
  ASSERT_EQ(stream.samples.size(), 8u);
  constexpr std::uint8_t kClock = 1u << 2, kData = 1u << 4;  // RTS D2, DTR D4
  for (std::size_t s : stream.samples)
    EXPECT_NE(stream.states[s] & kClock, 0) << s;  // taken at a rising edge
  for (std::size_t i = 1; i < stream.states.size(); ++i) {
    const std::uint8_t changed = stream.states[i] ^ stream.states[i - 1];
    EXPECT_FALSE((changed & kClock) && (changed & kData)) << i;
  }

  // The PIC at 200 000 states a second: a 10 us hold is two high states.
  FtdiAdapter pic("ftdi:", {}, DefaultWiring(IcpProtocol::kPic16), {});
  BitSequence command{BitClocking::kPicIcsp, 6, 0x02, 0, 0, 10.0};
  EXPECT_EQ(pic.StreamOf(std::span(&command, 1)).states.size(), 6u * 3u);
  BitSequence data_in{BitClocking::kPicIcsp, 16, 0, 0xFFFF, 0, 10.0};
  const FtdiAdapter::Stream read = pic.StreamOf(std::span(&data_in, 1));
  EXPECT_EQ(read.states.size(), 16u * 3u);  // idle, the data line is released already (DTR off)
  ASSERT_EQ(read.samples.size(), 16u);
  for (std::size_t s : read.samples)
    EXPECT_NE(read.states[s - 1] & kClock, 0) << s;  // the end of a high phase
}

TEST(FtdiAdapter, OpensIdleWithTheDriverDetachedAndLeavesIdleWithItBack) {
  for (std::uint8_t inverted : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    SCOPED_TRACE(int(inverted));
    FtdiRig rig("icp_avr_page.chp", "ATmega328P_ICP", IcpProtocol::kAvr, DefaultWiring(IcpProtocol::kAvr),
                inverted);
    ASSERT_NE(rig.device, nullptr);
    fake_ftdi::Log log = fake_ftdi::LogOf(rig.ftdi);
    EXPECT_FALSE(log.kernel_driver);
    EXPECT_EQ(log.baud, FtdiSettings::kDefaultBitClockHz / 16);
    // Inputs first, then the outputs (TXD D0, RTS D2, DTR D4) in synchronous bit-bang mode.
    ASSERT_GE(log.bitmodes.size(), 2u);
    EXPECT_EQ(log.bitmodes[0], (std::pair<std::uint8_t, std::uint8_t>{0x00, 0x04}));
    EXPECT_EQ(log.bitmodes[1], (std::pair<std::uint8_t, std::uint8_t>{0x15, 0x04}));
    // The family's idle: RESET held low (TXD on), clock and data low (RTS and DTR off), through the mask.
    EXPECT_EQ(log.pins & 0x15, 0x01 ^ (inverted & 0x15));
    rig.device.reset();
    log = fake_ftdi::LogOf(rig.ftdi);
    EXPECT_TRUE(log.kernel_driver);
    EXPECT_EQ(log.closes, 1);
    EXPECT_EQ(log.pins & 0x15, inverted & 0x15);  // every line off: an inverted clock rests high
    EXPECT_EQ(log.bitmodes.back().second, 0x00);  // the UART again
  }
}

TEST(FtdiAdapter, TransferFaultsAreRecoveredOrReportedAndAReplugWorksAgain) {
  struct Case {
    fake_ftdi::Faults faults;
    std::optional<std::string> error_start;
  };
  const Case cases[] = {
      {{.short_write_at = 12}, std::nullopt},
      {{.short_read_at = 12}, std::nullopt},
      {{.error_at = 12},
       "The FTDI device ftdi:FTZ1 failed while sending pin states (was it unplugged?): usb bulk"},
      {{.unplug_at = 12}, "The FTDI device ftdi:FTZ1 failed while sending pin states (was it unplugged?): "},
  };
  for (const Case& c : cases) {
    FtdiRig rig("icp_avr_page.chp", "ATmega328P_ICP", IcpProtocol::kAvr, DefaultWiring(IcpProtocol::kAvr), 0);
    ASSERT_NE(rig.device, nullptr);
    rig.CodeOnly(64, 0xFFFF);
    const auto transfers = static_cast<int>(fake_ftdi::LogOf(rig.ftdi).write_transfers);
    fake_ftdi::Faults faults = c.faults;
    for (int* at : {&faults.short_write_at, &faults.short_read_at, &faults.error_at, &faults.unplug_at})
      if (*at >= 0) *at += transfers;
    fake_ftdi::SetFaults(rig.ftdi, faults);
    const std::optional<std::string> error = rig.Run(DeviceOperation::opWrite);
    if (!c.error_start) {
      ASSERT_EQ(error, std::nullopt);
      ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
      EXPECT_TRUE(rig.device->Errors().empty());
      continue;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind(*c.error_start, 0), 0u) << *error;
    if (c.faults.unplug_at >= 0) {
      // Plugged in again (a new device with the same serial number): the next operation opens it afresh.
      fake_ftdi::Device again;
      again.serial = "FTZ1";
      again.target = rig.pins;
      fake_ftdi::Plug(again);
    } else {
      fake_ftdi::SetFaults(rig.ftdi, {});
    }
    ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
    ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
    EXPECT_TRUE(rig.device->Errors().empty());
  }
}

TEST(FtdiAdapter, ARefusedOrMissingDeviceSaysWhatToDo) {
  struct Case {
    fake_ftdi::Faults faults;
    const char* port;
    const char* start;
    const char* contains;
  };
  const Case cases[] = {
      {{.no_access = true},
       "ftdi:FTZ1",
       "Access to the FTDI device ftdi:FTZ1 was refused",
       "60-zembrix-ftdi.rules"},
      {{.in_use = true}, "ftdi:", "The FTDI device ftdi: is in use by another program", "claim"},
      {{}, "ftdi:OTHER", "No FTDI device ftdi:OTHER is connected", "zembrix-cli ports"},
      {{}, "ftdi:0403:6001:1", "No FTDI device ftdi:0403:6001:1 is connected", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    fake_ftdi::Reset();
    fake_ftdi::Device device;
    device.serial = "FTZ1";
    device.faults = c.faults;
    fake_ftdi::Plug(device);
    const std::optional<FtdiPortName> name = ParseFtdiPortName(c.port);
    ASSERT_TRUE(name);
    FtdiAdapter adapter(c.port, *name, DefaultWiring(IcpProtocol::kAvr), {});
    try {
      adapter.Open();
      ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
      EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    }
  }
  fake_ftdi::Reset();
}

TEST(FtdiPorts, NamesParseAndTheDevicesPresentAreListed) {
  struct Case {
    const char* text;
    std::optional<FtdiPortName> name;
  };
  const Case cases[] = {
      {"ftdi:", FtdiPortName{}},
      {"FTDI:A50285BI", FtdiPortName{"A50285BI", 0, 0, 0}},
      {"ftdi:0403:6014", FtdiPortName{"", 0x0403, 0x6014, 0}},
      {"ftdi:0403:6001:2", FtdiPortName{"", 0x0403, 0x6001, 2}},
      {"ftdi:0403:6001:256", std::nullopt},
      {"ftdi:0403", FtdiPortName{"0403", 0, 0, 0}},  // a serial number, as it has no colon
      {"ftdi:0:6001", std::nullopt},
      {"ftdi:x/y", std::nullopt},
      {"/dev/ttyUSB0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFtdiPortName(c.text), c.name);
    if (c.name) {
      EXPECT_EQ(ParseFtdiPortName(FtdiPortText(*c.name)), c.name);
    }
  }

  fake_ftdi::Reset();
  auto plug = [](std::uint16_t pid, const char* serial, const char* description, bool no_access) {
    fake_ftdi::Device device;
    device.pid = pid;
    device.serial = serial;
    if (description != nullptr) device.description = description;
    device.faults.no_access = no_access;
    fake_ftdi::Plug(device);
  };
  plug(0x6001, "A50285BI", nullptr, false);
  plug(0x6014, "", "C232HM-DDHSL-0", false);
  plug(0x6001, "LOCKED", nullptr, true);
  const std::vector<FtdiDeviceInfo> found = FindFtdiDevices();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(FtdiDeviceLine(found[0]), "ftdi:A50285BI  FT232R USB UART (FTDI)");
  EXPECT_EQ(FtdiDeviceLine(found[1]).rfind("ftdi:0403:6001:1  (no access", 0), 0u)
      << FtdiDeviceLine(found[1]);
  EXPECT_EQ(FtdiDeviceLine(found[2]), "ftdi:0403:6014:0  C232HM-DDHSL-0 (FTDI)");
  fake_ftdi::Reset();
}

}  // namespace
}  // namespace zembrix
