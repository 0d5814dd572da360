// The AVR family in the socket against the simulated programmer board: the lines on the wire, data arriving
// whole, the lock-and-fuse byte and the signature in the tree, the failure texts, verify and blank check.
#include <gtest/gtest.h>

#include "devices/errors.h"
#include "devices/families/avr.h"
#include "devices/families/socket_family.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

using test::Line;
using test::SocketRig;
using Lines = std::vector<std::string>;
constexpr auto kAvr = BoardFamily::kAvr;

void FillBoard(SocketRig& rig) {
  for (std::uint32_t a = 0; a < 0x400; ++a) rig.Board().SetCell(kAvr, BoardMemory::kCode, a, 0x1234 + a);
  for (std::uint32_t a = 0; a < 0x80; ++a) rig.Board().SetCell(kAvr, BoardMemory::kEeprom, a, a ^ 0x5A);
}

TEST(AvrSocket, ReadSendsOneLinePerAreaAndTheSignatureLast) {
  SocketRig rig("AT90S2313");
  FillBoard(rig);
  rig.Board().SetSignature(kAvr, {0x1E, 0x91, 0x01});
  rig.Tick();
  EXPECT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0000 03FF", "R 0000 007F 1", "R 0 0 2", "R 0 0 2", "R 0 0 3"}));
  // Words arrive high byte first, every one of them.
  ASSERT_EQ(rig.code.DataCount(), 2048);
  for (std::uint32_t a = 0; a < 0x400; ++a) ASSERT_EQ(rig.code.CellValue(a), 0x1234 + a) << a;
  for (std::uint32_t a = 0; a < 0x80; ++a) ASSERT_EQ(rig.eeprom.GetByte(a), a ^ 0x5A) << a;
  EXPECT_EQ(rig.ParamText("ID"), "Signature: 1E9101");
  EXPECT_EQ(rig.observer.finished, 1);
  EXPECT_FALSE(rig.comm.IsOpen());
}

TEST(AvrSocket, ReadWithNoAreaTickedStillReadsTheSignature) {
  SocketRig rig("ATmega8");
  rig.Board().SetSignature(kAvr, {0x1E, 0x93, 0x07});
  EXPECT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), Lines{"R 0 0 3"});
  EXPECT_EQ(rig.ParamText("ID"), "Signature: 1E9307");
}

TEST(AvrSocket, LockAndFuseByteDecodesIntoBothParameterGroups) {
  SocketRig rig("AT90S2313");
  rig.Tick({"LOCKBITS", "FUSES"});
  struct Case {
    std::uint8_t byte;
    const char* lock;
    const char* spien;
    const char* fstrt;
  };
  for (const Case c : {Case{0xFF, "No memory lock", "Disabled", "Long (16 ms)"},
                       Case{0x40, "Further programming disabled", "Enabled", "Short (1 ms)"},
                       Case{0x21, "Programming and verification disabled", "Disabled", "Long (16 ms)"}}) {
    rig.Board().SetFuseLockByte(c.byte);
    ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
    EXPECT_EQ(rig.ParamText("LB"), std::string("Lock mode: ") + c.lock) << int(c.byte);
    EXPECT_EQ(rig.ParamText("SPIEN"), std::string("Serial programming: ") + c.spien) << int(c.byte);
    EXPECT_EQ(rig.ParamText("FSTRT"), std::string("Start-up time: ") + c.fstrt) << int(c.byte);
  }
}

TEST(AvrSocket, WriteSendsTheImageAndTheEncodedLockAndFuseValues) {
  SocketRig rig("AT90S2313");
  for (std::uint32_t a = 0; a < 0x400; ++a) rig.code.SetCellValue(a, static_cast<std::uint16_t>(0xA000 + a));
  for (std::uint32_t a = 0; a < 0x80; ++a) rig.eeprom.SetByte(a, static_cast<std::uint8_t>(a));
  rig.Select("LB", "Further programming disabled");
  rig.Select("SPIEN", "Enabled");
  rig.Select("FSTRT", "Short (1 ms)");
  rig.Tick();
  EXPECT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  const Lines lines = rig.LinesOfLastRun();
  // The signature first, then 2048 image bytes in lines of sixteen values, 128 EEPROM bytes likewise,
  // then the two value writes.
  ASSERT_EQ(lines.size(), 1 + 1 + 128 + 1 + 8 + 2 + 2u);
  EXPECT_EQ(lines[0], "R 0 0 3");
  EXPECT_EQ(lines[1], "W 0000 03FF");
  EXPECT_EQ(lines[2], "A000A001A002A003A004A005A006A007");
  EXPECT_EQ(lines[130], "W 0000 007F 1");
  EXPECT_EQ(lines[131], "000102030405060708090A0B0C0D0E0F");
  // Each value carries 1 in the bits that are not its own: LB1 programmed; SPIEN and FSTRT programmed.
  EXPECT_EQ((Lines{lines.end() - 4, lines.end()}), (Lines{"W 0000 0000 2", "7F", "W 0001 0001 2", "DE"}));
  for (std::uint32_t a = 0; a < 0x400; ++a)
    ASSERT_EQ(rig.Board().Cell(kAvr, BoardMemory::kCode, a), 0xA000 + a);
  for (std::uint32_t a = 0; a < 0x80; ++a) ASSERT_EQ(rig.Board().Cell(kAvr, BoardMemory::kEeprom, a), a);
  // Read back, the tree comes out as it was written.
  rig.Select("LB", "No memory lock");
  rig.Select("FSTRT", "Long (16 ms)");
  rig.Tick({"LOCKBITS", "FUSES"});
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.ParamText("LB"), "Lock mode: Further programming disabled");
  EXPECT_EQ(rig.ParamText("FSTRT"), "Start-up time: Short (1 ms)");
  EXPECT_EQ(rig.ParamText("SPIEN"), "Serial programming: Enabled");
}

TEST(AvrSocket, ReadingMatchesPatternOneAndWritingBuildsPatternTwo) {
  SocketRig rig("Fx", Line::kInProcess,
                "[Chip Fx]\nInitClass=TfrmATMEL_AVR\nArea_1_content=F|fuse\nArea_1_data=FUSES,1,1,8\n"
                "Param_1_content=Mode|M|FUSES\nParam_1_choice1=Off\nParam_1_choice1_data=0xxx,xxx0\n"
                "Param_1_choice2=On\nParam_1_choice2_data=1xxx,xxx1\n");
  rig.Tick();
  rig.Board().SetFuseLockByte(0x08);
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.ParamText("M"), "Mode: On");
  rig.Board().SetFuseLockByte(0xF7);
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.ParamText("M"), "Mode: Off");
  // Bit 0 from pattern 2; the bits no pattern names stay unprogrammed.
  ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"W 0001 0001 2", "FE"}));
  // Without a signature parameter the signature is read and dropped.
  EXPECT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
}

TEST(AvrSocket, MegaFusesAreWrittenAsOneSixteenBitValueAndKeptOnReading) {
  SocketRig rig("ATmega8");
  rig.Select("CKSEL", "Crystal or resonator 3.0 to 8.0 MHz, CKSEL0=1");
  rig.Tick({"FUSES"});
  EXPECT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0 0 3", "W 0001 0001 2", "D9EF"}));
  // The combined byte carries the lock bits only: reading leaves the fuse choices alone and marks every
  // one of them not read, whatever the byte holds (no choice may match it, the last would win).
  for (std::uint8_t byte : {0x00, 0xFF}) {
    rig.Board().SetFuseLockByte(byte);
    ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
    EXPECT_EQ(rig.ParamText("CKSEL"), "Clock source: Crystal or resonator 3.0 to 8.0 MHz, CKSEL0=1");
    EXPECT_EQ(rig.ParamText("SPIEN"), "Serial programming: Enabled");
    EXPECT_EQ(rig.ParamText("RSTDISBL"), "External reset: Enabled");
    EXPECT_EQ(rig.LinesOfLastRun(), Lines{"R 0 0 3"});
    for (const TNodeData& node : rig.Device().Nodes()) {
      if (node.IsParameter() && node.Area == "FUSES" && node.Key != "CKSEL") {
        EXPECT_EQ(node.Origin, ValueOrigin::voNotRead) << node.Key;
      }
    }
  }
}

TEST(AvrSocket, EraseSendsEAndEmptiesTheChip) {
  SocketRig rig("AT90S8515");
  rig.Board().SetCell(kAvr, BoardMemory::kCode, 5, 0x0000);
  EXPECT_EQ(rig.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0 0 3", "E"}));
  EXPECT_EQ(rig.Board().Cell(kAvr, BoardMemory::kCode, 5), 0xFFFF);
}

TEST(AvrSocket, ProgrammerFaultsEndTheOperationWithTheirTextsAndCloseThePort) {
  struct Case {
    DeviceOperation operation;
    BoardFaults faults;
    const char* text;
  };
  const Case cases[] = {
      {DeviceOperation::opRead, {.wrong_echo = true}, kNotAnswer},
      {DeviceOperation::opErase, {.wrong_prompt = true}, kNotValidAnswer},
      {DeviceOperation::opErase, {.wrong_echo = true}, kNotValidAnswer},
      {DeviceOperation::opWrite, {.wrong_prompt = true}, kNotAnswer},  // head line answered by '>'
  };
  for (const Case& c : cases) {
    SocketRig rig("AT90S2313");
    rig.Tick({"LOCKBITS"});
    rig.Device().State().SetSignature({});  // the exchanges themselves, not the signature check before them
    rig.Board().SetFaults(c.faults);
    EXPECT_EQ(rig.Run(c.operation), c.text);
    EXPECT_EQ(rig.observer.finished, 1);
    EXPECT_FALSE(rig.comm.IsOpen());
  }
}

TEST(AvrSocket, VerifyListsImageDifferencesAndLockBitsUnderTheirMask) {
  SocketRig rig("AT90S2313");
  FillBoard(rig);
  rig.Board().SetFuseLockByte(0x7F);  // LB1 programmed: further programming disabled
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(rig.Device().Errors().empty());
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0000 03FF", "R 0000 007F 1", "R 0 0 2", "R 0 0 2", "R 0 0 3"}));

  for (std::uint32_t a = 0x100; a < 0x10C; ++a) rig.code.SetCellValue(a, 0);  // 12 words differ
  rig.eeprom.SetByte(3, 0x00);
  rig.Select("LB", "No memory lock");
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  const Lines& errors = rig.Device().Errors();
  ASSERT_EQ(errors.size(), 13u);
  EXPECT_EQ(errors[0], "FLASH   Addres: 0100  Source: 0000 <> Chip: 1334");
  EXPECT_EQ(errors[10], "More errors ...");
  EXPECT_EQ(errors[11], "EEPROM   Addres: 0003  Source: 00 <> Chip: 59");
  // Only the lock bits' own two bits are compared: the fuse bits set in the byte are not.
  EXPECT_EQ(errors[12], "LOCKBITS   Source: 00C0 <> Chip: 0040");
}

TEST(AvrSocket, BlankCheckSaysBlankOrListsTheCellsThatAreNot) {
  SocketRig rig("ATmega16");
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_TRUE(rig.Device().Errors().empty());
  EXPECT_EQ(rig.As<AvrSocketCore>().Outcome(), kDeviceIsBlank);
  // Lock and fuse rows are settings, not contents: the check reads only the two memories.
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0000 1FFF", "R 0000 01FF 1"}));

  rig.Board().SetCell(kAvr, BoardMemory::kCode, 0x1FFF, 0x940C);
  rig.Board().SetCell(kAvr, BoardMemory::kEeprom, 0, 0x00);
  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(rig.As<AvrSocketCore>().Outcome(), "");
  EXPECT_EQ(rig.Device().Errors(), (Lines{"FLASH   Addres: 1FFF  Source: FFFF <> Chip: 940C",
                                          "EEPROM   Addres: 0000  Source: FF <> Chip: 00"}));
}

TEST(AvrSocketOverPty, ReadOfTheWholeFlashArrivesThroughThePosixBackend) {
  SocketRig rig("ATmega32", Line::kPty);
  for (std::uint32_t a = 0; a < 0x4000; ++a) {
    rig.Board().SetCell(kAvr, BoardMemory::kCode, a, static_cast<std::uint16_t>(a * 7919));
  }
  rig.Tick({"CODE"});
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  ASSERT_EQ(rig.code.DataCount(), 32768);
  for (std::uint32_t a = 0; a < 0x4000; ++a) {
    ASSERT_EQ(rig.code.CellValue(a), static_cast<std::uint16_t>(a * 7919)) << a;
  }
  EXPECT_EQ(rig.observer.shown.back(), 100);
}

}  // namespace
}  // namespace zembrix
