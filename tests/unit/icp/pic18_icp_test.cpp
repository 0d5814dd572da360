// The PIC18F K-series in circuit: the chip model driven on its pins the way the programming documents
// describe (key entry, the 4-bit commands, the programming and erase holds), each wrong sequence failing
// on it; then the family's routines writing, reading, verifying, blank checking and erasing the model.
#include "devices/families/pic18_icp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "icp_fixture.h"
#include "sim/chips/pic18_icsp_chip.h"

namespace zembrix {
namespace {

// A clock for the chip that moves only by the waits of a sequence.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  void Attach(InCircuitChip& chip) {
    chip.SetClock([this] { return now; });
  }
  void WaitUs(std::int64_t us) { now += std::chrono::microseconds(us); }
};

// The host side of the pins, written from the programming documents' figures.
struct Pins {
  Pic18IcspChip& chip;
  FakeTime& time;
  bool clock = false, data = false, mclr = false;

  void Set() { chip.OutputLinesChanged({!data, clock, mclr}); }
  void Mclr(bool high) {
    mclr = high;
    Set();
  }
  void Pulse(int bit) {
    clock = true;
    data = bit != 0;
    Set();
    clock = false;
    Set();
  }
  void Key(std::uint32_t key, bool msb_first) {
    for (int i = 0; i < 32; ++i) Pulse(static_cast<int>(key >> (msb_first ? 31 - i : i)) & 1);
    data = false;
    Set();
  }
  void EnterByKey(bool msb_first = true) {
    Mclr(false);
    Key(0x4D434850, msb_first);
    Mclr(true);
  }
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Pulse(static_cast<int>(value >> i) & 1);
  }
  void Command(int command, std::uint16_t payload) {
    Bits(static_cast<std::uint32_t>(command), 4);
    Bits(payload, 16);
  }
  void Core(std::uint16_t instruction) { Command(0, instruction); }
  std::uint8_t Read(int command) {
    Bits(static_cast<std::uint32_t>(command), 4);
    Bits(0, 8);
    std::uint8_t value = 0;
    data = true;  // released to the chip
    for (int i = 0; i < 8; ++i) {
      clock = true;
      Set();
      if (chip.ModemStatus() != 0) value |= static_cast<std::uint8_t>(1u << i);
      clock = false;
      Set();
    }
    data = false;
    Set();
    return value;
  }
  void Pointer(std::uint32_t address) {
    Core(static_cast<std::uint16_t>(0x0E00 | (address >> 16 & 0xFF)));
    Core(0x6EF8);
    Core(static_cast<std::uint16_t>(0x0E00 | (address >> 8 & 0xFF)));
    Core(0x6EF7);
    Core(static_cast<std::uint16_t>(0x0E00 | (address & 0xFF)));
    Core(0x6EF6);
  }
  // The NOP that follows a start-programming write, its fourth clock held high for hold_us.
  void ProgrammingNop(std::int64_t hold_us) {
    Bits(0, 3);
    clock = true;
    data = false;
    Set();
    time.WaitUs(hold_us);
    clock = false;
    Set();
    time.WaitUs(200);
    Bits(0, 16);
  }
  void ProgramRow(std::uint32_t row, int buffer, std::int64_t hold_us, bool wren = true) {
    Core(0x8EA6);  // BSF EECON1, EEPGD
    Core(0x9CA6);  // BCF EECON1, CFGS
    if (wren) Core(0x84A6);
    Pointer(row);
    for (int i = 0; i < buffer; i += 2)
      Command(i + 2 < buffer ? 0xD : 0xF, static_cast<std::uint16_t>((i + 1) << 8 | i));
    ProgrammingNop(hold_us);
  }
  void ChipErase(std::int64_t wait_us) {
    Pointer(0x3C0005);
    Command(0xC, 0x0F0F);
    Pointer(0x3C0004);
    Command(0xC, 0x8F8F);
    Core(0x0000);
    Bits(0, 4);
    time.WaitUs(wait_us);
    Bits(0, 16);
  }
  void EepromByte(std::uint8_t address, std::uint8_t value, std::int64_t wait_us) {
    Core(0x9EA6);  // BCF EECON1, EEPGD
    Core(0x9CA6);  // BCF EECON1, CFGS
    Core(static_cast<std::uint16_t>(0x0E00 | address));
    Core(0x6EA9);  // MOVWF EEADR
    Core(static_cast<std::uint16_t>(0x0E00 | value));
    Core(0x6EA8);  // MOVWF EEDATA
    Core(0x84A6);  // BSF EECON1, WREN
    Core(0x82A6);  // BSF EECON1, WR
    Core(0x0000);
    Core(0x0000);
    time.WaitUs(wait_us);
  }
  void ConfigByte(int index, std::uint8_t value) {
    Core(0x8EA6);
    Core(0x8CA6);  // BSF EECON1, CFGS
    Pointer(0x300000 + static_cast<std::uint32_t>(index));
    Command(0xF, static_cast<std::uint16_t>(value << 8 | value));
    ProgrammingNop(5000);
  }
};

struct ModelCase {
  const char* what;
  const char* part;
  std::function<void(Pins&)> sequence;
  std::function<bool(const Pic18IcspChip&)> holds;
};

bool RowHolds(const Pic18IcspChip& chip, std::uint32_t row, int buffer) {
  for (int i = 0; i < buffer; ++i)
    if (chip.CodeByte(static_cast<std::int32_t>(row) + i) != i) return false;
  return true;
}

TEST(Pic18IcspModel, TheDocumentsSequenceWorksAndEachWrongOneFails) {
  const auto in_mode = [](const Pic18IcspChip& chip) { return chip.InProgrammingMode(); };
  const auto not_in_mode = [](const Pic18IcspChip& chip) { return !chip.InProgrammingMode(); };
  const auto row = [](const Pic18IcspChip& chip) { return RowHolds(chip, 0x40, 64); };
  const auto row_blank = [](const Pic18IcspChip& chip) { return chip.CodeByte(0x40) == 0xFF; };
  const auto written_byte = [](Pic18IcspChip& chip) {
    chip.SetCodeByte(7, 0x12), chip.SetEepromByte(3, 0x34);
  };
  const auto erased = [](const Pic18IcspChip& chip) {
    return chip.CodeByte(7) == 0xFF && chip.EepromByte(3) == 0xFF && chip.ConfigByte(1) == 0x25;
  };
  const std::vector<ModelCase> cases = {
      {"the key, most significant bit first, with MCLR low", "PIC18F25K22", [](Pins& p) { p.EnterByKey(); },
       in_mode},
      {"the key least significant bit first", "PIC18F25K22", [](Pins& p) { p.EnterByKey(false); },
       not_in_mode},
      {"MCLR raised without the key", "PIC18F25K22", [](Pins& p) { p.Mclr(false), p.Mclr(true); },
       not_in_mode},
      {"the key with LVP cleared", "PIC18F45K50",
       [](Pins& p) { p.chip.SetConfigByte(6, 0x81), p.EnterByKey(); }, not_in_mode},
      {"a part without key entry enters at MCLR raised with PGC and PGD low", "PIC18F14K22",
       [](Pins& p) { p.Mclr(false), p.Mclr(true); }, in_mode},
      {"the write buffer with PGC held high for the programming time", "PIC18F25K22",
       [](Pins& p) { p.EnterByKey(), p.ProgramRow(0x40, 64, 1000); }, row},
      {"the programming hold cut short", "PIC18F25K22",
       [](Pins& p) { p.EnterByKey(), p.ProgramRow(0x40, 64, 900); }, row_blank},
      {"the write buffer without WREN", "PIC18F25K22",
       [](Pins& p) { p.EnterByKey(), p.ProgramRow(0x40, 64, 1000, false); }, row_blank},
      {"a 16-byte buffer on the 14K50", "PIC18F14K50",
       [](Pins& p) { p.Mclr(false), p.Mclr(true), p.ProgramRow(0x40, 16, 1000); },
       [](const Pic18IcspChip& chip) { return RowHolds(chip, 0x40, 16) && chip.CodeByte(0x50) == 0xFF; }},
      {"the chip erase with its wait", "PIC18F25K22",
       [&](Pins& p) { written_byte(p.chip), p.EnterByKey(), p.ChipErase(15200); }, erased},
      {"the chip erase cut short by the next clock", "PIC18F25K22",
       [&](Pins& p) { written_byte(p.chip), p.EnterByKey(), p.ChipErase(1000); },
       [](const Pic18IcspChip& chip) { return chip.CodeByte(7) == 0x12 && chip.EepromByte(3) == 0x34; }},
      {"data EEPROM bytes each waited out", "PIC18F26K22",
       [](Pins& p) { p.EnterByKey(), p.EepromByte(1, 0x11, 4000), p.EepromByte(2, 0x22, 4000); },
       [](const Pic18IcspChip& chip) { return chip.EepromByte(1) == 0x11 && chip.EepromByte(2) == 0x22; }},
      {"a data EEPROM byte started before the last one's time", "PIC18F26K22",
       [](Pins& p) { p.EnterByKey(), p.EepromByte(1, 0x11, 100), p.EepromByte(2, 0x22, 4000); },
       [](const Pic18IcspChip& chip) { return chip.EepromByte(1) == 0x11 && chip.EepromByte(2) == 0xFF; }},
      {"a configuration byte; LVP cannot be cleared from low-voltage programming", "PIC18F25K22",
       [](Pins& p) { p.EnterByKey(), p.ConfigByte(1, 0x08), p.ConfigByte(6, 0x81); },
       [](const Pic18IcspChip& chip) { return chip.ConfigByte(1) == 0x08 && chip.ConfigByte(6) == 0x85; }},
      {"an instruction programming does not use is refused", "PIC18F25K22",
       [](Pins& p) { p.EnterByKey(), p.Core(0x0E42), p.Core(0x6E80), p.Core(0x0F01); },
       [](const Pic18IcspChip& chip) {
         return chip.RefusedInstructions() == std::vector<std::uint16_t>{0x6E80, 0x0F01};
       }},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.what);
    Pic18IcspChip chip(*FindPic18Part(c.part));
    FakeTime time;
    time.Attach(chip);
    Pins pins{chip, time};
    c.sequence(pins);
    EXPECT_TRUE(c.holds(chip));
  }
}

TEST(Pic18IcspModel, TableReadsGiveTheDeviceIdWithItsRevisionAndProtectedBlocksReadZero) {
  Pic18IcspChip chip(*FindPic18Part("PIC18F46K22"));
  FakeTime time;
  time.Attach(chip);
  chip.SetRevision(0x05);
  chip.SetCodeByte(0x4000, 0xAB);  // block 1 of a 64 KiB part
  chip.SetCodeByte(0x0100, 0xCD);  // boot block
  chip.SetConfigByte(8, 0x0D);     // CP1 on
  Pins pins{chip, time};
  pins.EnterByKey();
  pins.Pointer(0x3FFFFE);
  EXPECT_EQ(pins.Read(0x9), 0x05);
  EXPECT_EQ(pins.Read(0x9), 0x54);
  pins.Pointer(0x4000);
  EXPECT_EQ(pins.Read(0x8), 0x00);
  pins.Pointer(0x00FF);
  EXPECT_EQ(pins.Read(0xB), 0xCD);  // pre-increment
  pins.Pointer(0x300001);
  EXPECT_EQ(pins.Read(0x9), 0x25);
}

// --- The routines

constexpr const char* kCatalogue = R"([Chip PIC18F25K22_ICP]
Level1=Microchip PIC
Level2=In circuit
Level3=PIC18
InitClass=TfrmMICROCHIP_PIC18_ICP
ItemCaption=PIC18F25K22 (in circuit)
Signature=5540
WriteBuffer=64
KeyEntry=1
Area_1_content=FLASH|Program memory
Area_1_data=CODE,0,$7FFF,8
Area_2_content=EEPROM|Data EEPROM
Area_2_data=EEPROM,0,$FF,8
Area_3_content=ID|ID locations
Area_3_data=ID,$200000,$200007,8
Area_4_content=CONFIG1H|Configuration byte 300001h
Area_4_data=CONFIG1H,$300001,$300001,8
Area_5_content=CONFIG4L|Configuration byte 300006h
Area_5_data=CONFIG4L,$300006,$300006,8
Param_1_content=ID|ID|ID
Param_1_choice1=FFFFFFFFFFFFFFFF
Param_2_content=Oscillator|FOSC|CONFIG1H
Param_2_choice1=ECHPIO6
Param_2_choice1_data=xxxx0101
Param_2_choice2=INTIO67
Param_2_choice2_data=xxxx1000
Param_3_content=PLL|PLLCFG|CONFIG1H
Param_3_choice1=OFF
Param_3_choice1_data=xxx0xxxx
Param_3_choice2=ON
Param_3_choice2_data=xxx1xxxx
Param_4_content=Low-voltage programming|LVP|CONFIG4L
Param_4_choice1=ON
Param_4_choice1_data=xxxxx1xx
Param_4_choice2=OFF
Param_4_choice2_data=xxxxx0xx
)";

using Pic18 = icp_test::OpenedDevice<Pic18IcpCore, Pic18IcspChip>;

struct Rig {
  Pic18 pic{kCatalogue, "PIC18F25K22_ICP"};
  FakeTime time;
  Rig() {
    time.Attach(*pic.chip);
    pic.chip->SetRevision(0x03);
    pic.device->Sleep = [this](std::chrono::milliseconds ms) { time.WaitUs(ms.count() * 1000); };
  }
};

TEST(Pic18IcpRoutines, WriteReadVerifyBlankCheckAndEraseOnTheChip) {
  Rig rig;
  Pic18& pic = rig.pic;
  for (int i = 0; i < 100; ++i) pic.code.SetByte(i, static_cast<std::uint8_t>(i * 7));
  pic.code.SetByte(0x7FFF, 0x5A);
  pic.eeprom.SetByte(0, 0x11);
  pic.eeprom.SetByte(0xFF, 0x22);
  pic.Select("FOSC", "INTIO67");
  pic.Select("PLLCFG", "ON");
  pic.Select("ID", "0123456789ABCDEF");
  pic.chip->SetCodeByte(0x200, 0x00);  // the write erases first
  pic.Tick({"CODE", "EEPROM", "ID", "CONFIG1H", "CONFIG4L"});
  ASSERT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->CodeByte(99), static_cast<std::uint8_t>(99 * 7));
  EXPECT_EQ(pic.chip->CodeByte(0x7FFF), 0x5A);
  EXPECT_EQ(pic.chip->CodeByte(0x200), 0xFF);
  EXPECT_EQ(pic.chip->EepromByte(0xFF), 0x22);
  EXPECT_EQ(pic.chip->ConfigByte(1), 0xF8);  // bits no parameter defines are written as 1
  EXPECT_EQ(pic.chip->IdByte(0), 0x01);
  EXPECT_EQ(pic.chip->IdByte(7), 0xEF);
  EXPECT_TRUE(pic.chip->RefusedInstructions().empty());

  ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty());
  pic.chip->SetEepromByte(0, 0x10);
  ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(pic.device->Errors().size(), 1u);

  pic.code.SetByte(5, 0x00);
  pic.eeprom.SetByte(0xFF, 0x00);
  pic.Select("FOSC", "ECHPIO6");
  ASSERT_EQ(pic.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(pic.code.GetByte(5), 35);
  EXPECT_EQ(pic.eeprom.GetByte(0xFF), 0x22);
  EXPECT_EQ(pic.ParamText("FOSC"), "Oscillator: INTIO67");
  EXPECT_EQ(pic.ParamText("ID"), "ID : 0123456789ABCDEF");

  pic.Tick({"CODE", "EEPROM", "ID"});
  ASSERT_EQ(pic.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_FALSE(pic.device->Errors().empty());
  ASSERT_EQ(pic.Run(DeviceOperation::opErase), std::nullopt);
  ASSERT_EQ(pic.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
  EXPECT_EQ(pic.chip->ConfigByte(1), 0x25);
}

TEST(Pic18IcpRoutines, AnotherPartsDeviceIdStopsTheWrite) {
  Pic18 pic(
      std::string(kCatalogue).replace(std::string(kCatalogue).find("Signature=5540"), 14, "Signature=5500"),
      "PIC18F25K22_ICP");
  pic.Tick({"CODE"});
  const std::optional<std::string> failure = pic.Run(DeviceOperation::opWrite);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("5540"), std::string::npos) << *failure;
  EXPECT_EQ(pic.chip->CodeByte(0), 0xFF);
}

}  // namespace
}  // namespace zembrix
