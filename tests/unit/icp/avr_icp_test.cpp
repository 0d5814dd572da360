// The AVR in-circuit family against the serial programming chip model: the exact line traffic of one
// transfer, Programming Enable with its 32 attempts, and each routine on the shipped catalogue's devices.
#include "devices/families/avr_icp.h"

#include <gtest/gtest.h>

#include <chrono>

#include "icp_fixture.h"
#include "sim/chips/avr_serial_chip.h"

namespace zembrix {
namespace {

using icp_test::OpenedDevice;
using icp_test::RunObserver;
using Avr = OpenedDevice<AvrIcpCore, AvrSerialChip>;

const std::string& Catalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_avr.chp");
  return text;
}

void Shorten(Avr& avr, const char* type, std::int32_t cells) {
  avr.device->State().ChangeArea(avr.AreaOf(type),
                                 [&](TAreaData& area) { area.EndAddr = area.StartAddr + cells - 1; });
}

TEST(AvrIcpLines, OneTransferClocksFourBytesMsbFirstAndSamplesMisoBeforeEachRisingEdge) {
  Avr avr(Catalogue(), "AT90S2313_ICP");
  ASSERT_NE(avr.device, nullptr);
  // Idle: RESET low (break on), MOSI 0, SCK 0.
  EXPECT_EQ(avr.comm.ActiveSimulatedDevice()->OutputLines(), (HostOutputLines{false, false, true}));
  avr.device->EnableProgramming();
  ASSERT_TRUE(avr.chip->ProgrammingEnabled());
  avr.device->Adapter().ResetCounts();
  avr.recorder->StartRecording();

  // Read Signature Byte 1: 0x30, 0x00, 0x01, 0x00; the byte arrives during the fourth byte.
  EXPECT_EQ(avr.device->Link().Transfer(0x30, 0x00, 0x01, 0x00), 0x0091);  // echo of byte 2, then 0x91
  std::string pulses8;
  for (int i = 0; i < 8; ++i) pulses8 += "R+ R- ";
  EXPECT_EQ(avr.recorder->Events(),
            "R+ R- R+ R- D+ R+ R- R+ R- D- R+ R- R+ R- R+ R- R+ R- "     // 0x30 = 0011 0000
                + pulses8 +                                              // 0x00
                "R+ R- R+ R- R+ R- R+ R- R+ R- R+ R- R+ R- D+ R+ R- "    // 0x01
                "D- R+ R- R+ R- R+ R- R+ R- R+ R- R+ R- R+ R- R+ R- ");  // 0x00
  EXPECT_EQ(avr.device->Adapter().Counts().rts, 64u);
  EXPECT_EQ(avr.device->Adapter().Counts().dtr, 4u);
  EXPECT_EQ(avr.device->Adapter().Counts().cts, 16u);
}

TEST(AvrIcpEnable, AChipThatNeverEchoesFailsAfterExactly32AttemptsEachFollowedByOnePulse) {
  Avr avr(Catalogue(), "AT90S8515_ICP");
  ASSERT_NE(avr.device, nullptr);
  avr.chip->SetNeverEnables(true);
  const std::uint64_t before = avr.chip->ClockPulses();
  avr.Tick({"CODE"});
  RunObserver observer;
  avr.Run(DeviceOperation::opRead, observer);
  EXPECT_EQ(observer.Exception(), "Is not answer from device!");
  EXPECT_EQ(observer.Finished(), 1);
  EXPECT_EQ(avr.chip->ClockPulses() - before, 32u * 33u);
  // The guard left the lines idle: RESET held low.
  EXPECT_EQ(avr.comm.ActiveSimulatedDevice()->OutputLines(), (HostOutputLines{false, false, true}));
}

TEST(AvrIcpEnable, AChipOneBitOutOfStepAnswersOnThe32ndAttempt) {
  Avr avr(Catalogue(), "AT90S8515_ICP");
  ASSERT_NE(avr.device, nullptr);
  avr.chip->SetClockSlip(1);
  const std::uint64_t before = avr.chip->ClockPulses();
  avr.device->EnableProgramming();
  EXPECT_TRUE(avr.chip->ProgrammingEnabled());
  EXPECT_EQ(avr.chip->ClockPulses() - before, 31u * 33u + 32u);  // 31 failures with their pulses, then one
}

TEST(AvrIcpRead, ReadsWordsWithTheHighByteTransferFirstAndShowsTheSignatureText) {
  Avr avr(Catalogue(), "AT90S2313_ICP");
  ASSERT_NE(avr.device, nullptr);
  for (int i = 0; i < 1024; ++i) avr.chip->SetFlashWord(i, static_cast<std::uint16_t>(0xC000 + i));
  for (int i = 0; i < 128; ++i) avr.chip->SetEepromByte(i, static_cast<std::uint8_t>(i));
  avr.chip->SetSignature({0x1E, 0x91, 0x01});
  avr.Tick({"CODE", "EEPROM"});
  EXPECT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
  ASSERT_EQ(avr.code.DataCount(), 2048);
  EXPECT_EQ(avr.code.GetByte(0), 0xC0);
  EXPECT_EQ(avr.code.GetByte(1), 0x00);
  EXPECT_EQ(avr.code.GetByte(2046), 0xC3);
  EXPECT_EQ(avr.code.GetByte(2047), 0xFF);
  EXPECT_EQ(avr.eeprom.GetByte(127), 127);
  const auto id = avr.device->State().FindParam("ID");
  ASSERT_TRUE(id);
  EXPECT_EQ(avr.device->Nodes()[static_cast<std::size_t>(*id) + 1].Text, "1E 91 01 ");
  EXPECT_EQ(avr.ParamText("ID"), "Signature: 1E 91 01 ");
}

// Write and Erase ask the chip who it is first; another chip stops them before anything changes.
TEST(AvrIcpSignature, AnotherChipStopsWriteAndEraseUnlessLetThrough) {
  Avr avr(Catalogue(), "AT90S2313_ICP");
  ASSERT_NE(avr.device, nullptr);
  avr.chip->SetSignature({0x1E, 0x93, 0x01});  // an AT90S8515
  avr.chip->SetFlashWord(0, 0x1234);
  Shorten(avr, "CODE", 1);
  avr.Tick({"CODE"});
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opErase}) {
    EXPECT_EQ(
        avr.Run(operation),
        "The chip answers with the signature 1E9301, but AT90S2313 (in circuit) has the signature 1E9101: "
        "it is not the chosen device.");
    EXPECT_EQ(avr.chip->FlashWord(0), 0x1234);
  }
  avr.device->SetFindingResolver([](const OperationFinding& finding) { return finding.rule == "signature"; });
  EXPECT_EQ(avr.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(0), 0xFFFF);
}

TEST(AvrIcpRead, TheProgressOfAOneWordAreaStaysAtZeroAndAnEmptyAreaIsSkipped) {
  Avr avr(Catalogue(), "AT90S2313_ICP");
  ASSERT_NE(avr.device, nullptr);
  Shorten(avr, "CODE", 1);
  avr.chip->ClearInstructionLog();
  avr.device->State().ChangeArea(avr.AreaOf("EEPROM"), [&](TAreaData& eeprom) {
    eeprom.StartAddr = 1;
    eeprom.EndAddr = 0;  // one below the start: empty
  });
  avr.Tick({"CODE", "EEPROM"});
  RunObserver observer;
  avr.Run(DeviceOperation::opRead, observer);
  EXPECT_EQ(observer.Exception(), std::nullopt);
  EXPECT_EQ(observer.Progress(), (std::vector<int>{-1, 0, -1}));
  // Programming Enable, the high byte of the word before its low byte, then the three signature bytes.
  EXPECT_EQ(avr.chip->InstructionLog(), (std::vector<std::uint8_t>{0xAC, 0x28, 0x20, 0x30, 0x30, 0x30}));
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
}

TEST(AvrIcpVerify, ListsTenDifferencesPerAreaThenOneLimitLine) {
  struct Case {
    int differences;
    std::size_t lines;
  };
  for (const Case c : {Case{0, 0}, Case{10, 10}, Case{11, 11}, Case{500, 11}}) {
    Avr avr(Catalogue(), "AT90S8515_ICP");
    ASSERT_NE(avr.device, nullptr);
    avr.Tick({"EEPROM"});
    ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
    for (int i = 0; i < c.differences; ++i) avr.chip->SetEepromByte(i, 0x00);
    EXPECT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
    ASSERT_EQ(avr.device->Errors().size(), c.lines) << c.differences;
    if (c.differences > 0) {
      EXPECT_EQ(avr.device->Errors()[0], "EEPROM   Addres: 0000  Source: FF <> Chip: 00");
    }
    if (c.differences > 10) {
      EXPECT_EQ(avr.device->Errors()[10], "More errors ...");
    }
  }
}

TEST(AvrIcpVerify, WordAreasListWordsAndLockBitsCompareOnlyTheBitsThePatternsDefine) {
  Avr avr(Catalogue(), "AT90S8535_ICP");
  ASSERT_NE(avr.device, nullptr);
  Shorten(avr, "CODE", 2);
  avr.code.SetCellValue(1, 0x1234);
  avr.Tick({"CODE", "LOCKBITS", "FUSES"});
  // Programmed FSTRT on the chip; no lock. The fuse bits 4..1 are not defined by any pattern.
  avr.chip->SetLockAndFuseByte(0xC0 | 0x1E);
  EXPECT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(avr.device->Errors(),
            (std::vector<std::string>{"FLASH   Addres: 0001  Source: 1234 <> Chip: FFFF",
                                      "FUSES   Source: 0001 <> Chip: 0000"}));
  avr.chip->SetLockAndFuseByte(0xC0 | 0x01);  // FSTRT back; bits 4..1 now 0 but undefined
  avr.Select("LB", "Further programming disabled");
  EXPECT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(avr.device->Errors(),
            (std::vector<std::string>{"FLASH   Addres: 0001  Source: 1234 <> Chip: FFFF",
                                      "LOCKBITS   Source: 0040 <> Chip: 00C0"}));
}

TEST(AvrIcpWrite, ProgramsFlashEepromFusesAndLockBitsAndEraseClearsAllButTheFuses) {
  Avr avr(Catalogue(), "AT90S4433_ICP");
  ASSERT_NE(avr.device, nullptr);
  Shorten(avr, "CODE", 2);
  Shorten(avr, "EEPROM", 2);
  avr.code.SetCellValue(0, 0xABCD);
  avr.code.SetCellValue(1, 0x0102);
  avr.eeprom.SetByte(1, 0x42);
  avr.Select("BODLEVEL", "4.0 V");
  avr.Select("BODEN", "Enabled");
  avr.Select("CKSEL", "Ceramic resonator (101)");
  avr.Tick({"CODE", "EEPROM", "FUSES"});
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(0), 0xABCD);
  EXPECT_EQ(avr.chip->FlashWord(1), 0x0102);
  EXPECT_EQ(avr.chip->EepromByte(1), 0x42);
  EXPECT_EQ(avr.chip->LockAndFuseByte(), 0xC0 | 0x05);  // no lock, SPIEN, BODLEVEL 0, BODEN 0, CKSEL 101

  avr.Select("LB", "Programming and verification disabled");
  avr.Tick({"LOCKBITS"});
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->LockAndFuseByte(), 0x05);
  // Locked: the chip hides its signature (00 01 02), and a Write that does not erase is refused with
  // what the user can do; one that erases first clears the lock and writes.
  avr.code.SetCellValue(0, 0x0000);
  avr.Tick({"CODE"});
  avr.device->SetEraseBeforeWrite(false);
  const std::optional<std::string> refused = avr.Run(DeviceOperation::opWrite);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("00 01 02 instead of its signature"), std::string::npos) << *refused;
  EXPECT_EQ(avr.chip->FlashWord(0), 0xABCD);
  avr.device->SetEraseBeforeWrite(true);
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(0), 0x0000);
  EXPECT_EQ(avr.chip->LockAndFuseByte(), 0xC0 | 0x05);

  EXPECT_EQ(avr.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(0), 0xFFFF);
  EXPECT_EQ(avr.chip->EepromByte(1), 0xFF);
  EXPECT_EQ(avr.chip->LockAndFuseByte(), 0xC0 | 0x05);

  // A read decodes the byte into the tree.
  avr.Tick({"LOCKBITS", "FUSES"});
  avr.Select("CKSEL", "External clock, slowly rising power (000)");
  EXPECT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(avr.ParamText("LB"), "Lock mode: No memory lock");
  EXPECT_EQ(avr.ParamText("CKSEL"), "Clock source: Ceramic resonator (101)");
  EXPECT_EQ(avr.ParamText("BODLEVEL"), "Brown-out level: 4.0 V");
}

// Each part's lock and fuse bits are read with the instruction its datasheet gives, decoded where that
// instruction puts them, and left "not read" where the part has no read for them.
TEST(AvrIcpRead, LockAndFuseBitsComeFromTheirOwnInstructionOrAreNotRead) {
  struct Case {
    const char* device;
    std::uint8_t lock_write;  // second byte of Write Lock Bits: 1111 1211
    std::vector<std::uint8_t> reads;
    const char* lock;
  };
  const Case cases[] = {
      // Read Lock Bits gives xxxx x21x, Read Fuse Bits (0x50) the fuses.
      {"AT90S4433_ICP", 0xF9, {0x58, 0x50}, "Lock mode: Programming and verification disabled"},
      {"AT90S4433_ICP", 0xFD, {0x58, 0x50}, "Lock mode: Further programming disabled"},
      // Read Lock and Fuse Bits gives both in one byte.
      {"AT90S8535_ICP", 0xFD, {0x58, 0x58}, "Lock mode: Further programming disabled"},
      // No lock read at all: whatever the lock bits are, they are not shown as read.
      {"AT90S2313_ICP", 0xF9, {}, "Lock mode: No memory lock (not read)"},
      {"AT90S1200_ICP", 0xFF, {}, "Lock mode: No memory lock (not read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    Avr avr(Catalogue(), c.device);
    ASSERT_NE(avr.device, nullptr);
    avr.Tick({"LOCKBITS", "FUSES"});
    avr.device->EnableProgramming();
    avr.device->Link().Transfer(0xAC, c.lock_write, 0x00, 0x00);
    avr.chip->ClearInstructionLog();
    ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
    std::vector<std::uint8_t> reads;
    for (std::uint8_t instruction : avr.chip->InstructionLog())
      if (instruction == 0x58 || instruction == 0x50) reads.push_back(instruction);
    EXPECT_EQ(reads, c.reads);
    const auto lb = avr.device->State().FindParam("LB");
    ASSERT_TRUE(lb);
    EXPECT_EQ(ParameterLine(avr.device->Nodes()[static_cast<std::size_t>(*lb)]), c.lock);
  }
  // The fuses of the 4433 as shipped: CKSEL 010, brown-out off at 2.7 V.
  Avr avr(Catalogue(), "AT90S4433_ICP");
  avr.Select("CKSEL", "Ceramic resonator (101)");
  avr.Tick({"FUSES"});
  ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(avr.ParamText("CKSEL"), "Clock source: External crystal, slowly rising power (010)");
  EXPECT_EQ(avr.ParamText("BODEN"), "Brown-out detection: Disabled");
}

TEST(AvrIcpWrite, AHostThatDoesNotWaitForTheWriteCycleLosesTheFollowingBytes) {
  Avr avr(Catalogue(), "AT90S2313_ICP");
  ASSERT_NE(avr.device, nullptr);
  Shorten(avr, "EEPROM", 3);
  for (int i = 0; i < 3; ++i) avr.eeprom.SetByte(i, 0x11);
  avr.Tick({"EEPROM"});
  avr.device->Sleep = [](std::chrono::milliseconds) {};
  avr.chip->SetSlowCycles(10'000);  // so the next bytes come early even on a slow, loaded machine
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->EepromByte(0), 0x11);
  EXPECT_EQ(avr.chip->EepromByte(1), 0xFF);
  EXPECT_EQ(avr.chip->EepromByte(2), 0xFF);
}

TEST(AvrIcpWrite, AFuseValueAboveAByteIsARangeError) {
  const std::string text =
      "[Chip AT90S8535_ICP]\nInitClass=TfrmATMEL_AVR_ICP\nArea_1_content=FUSES|f\nArea_1_data=FUSES,0,0,8\n"
      "Param_1_content=Wide|W|FUSES\nParam_1_choice1=too wide\nParam_1_choice1_data=x,100000000\n";
  Avr avr(text, "AT90S8535_ICP");
  ASSERT_NE(avr.device, nullptr);
  avr.Tick({"FUSES"});
  EXPECT_EQ(avr.Run(DeviceOperation::opWrite), "Range check error");
}

TEST(AvrIcpRoutines, AbortStopsAtTheNextWord) {
  Avr avr(Catalogue(), "AT90S8515_ICP");
  ASSERT_NE(avr.device, nullptr);
  for (int i = 0; i < 512; ++i) avr.chip->SetEepromByte(i, 0x00);
  avr.Tick({"EEPROM"});
  RunObserver observer;
  observer.AbortAt(*avr.device, 50);
  avr.Run(DeviceOperation::opRead, observer);
  EXPECT_EQ(observer.Exception(), "Operation aborted");
  // The progress first shows 50 after byte 254 (49.6 %); the Abort then stops byte 255.
  EXPECT_EQ(avr.eeprom.GetByte(254), 0x00);
  EXPECT_EQ(avr.eeprom.GetByte(255), 0xFF);
}

}  // namespace
}  // namespace zembrix
