// The PIC family in the socket against the simulated programmer board: block transfers with 2- and 4-digit
// values, the configuration word and ID locations through the parameter tree, verify and blank check.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/errors.h"
#include "devices/families/pic.h"
#include "devices/families/socket_family.h"
#include "socket_rig.h"

namespace zembrix {
namespace {

using test::Line;
using test::SocketRig;
using Lines = std::vector<std::string>;
constexpr auto kPic = BoardFamily::kPic;

TEST(PicIdWords, EachLocationTakesOneDigitUnderTenOnes) {
  EXPECT_EQ(IdWordsLine(0x12AB), "3FF13FF23FFA3FFB");
  EXPECT_EQ(IdWordsLine(0xFFFF), "3FFF3FFF3FFF3FFF");
  const std::uint8_t low_bytes[] = {0xF1, 0xF2, 0xFA, 0xFB};
  EXPECT_EQ(IdFromLocations(low_bytes), 0x12AB);
}

TEST(PicIdWords, IdTextIsOneToFourHexDigits) {
  EXPECT_EQ(ParseIdText("12ab"), 0x12AB);
  EXPECT_EQ(ParseIdText("7"), 0x7);
  for (const char* bad : {"", "12G4", " 12", "0x12"}) EXPECT_THROW(ParseIdText(bad), EDeviceError) << bad;
  EXPECT_THROW(ParseIdText("10000"), ERangeError);
}

void FillBoard(SocketRig& rig) {
  for (std::uint32_t a = 0; a < 0x400; ++a)
    rig.Board().SetCell(kPic, BoardMemory::kCode, a, (a * 5) & 0x3FFF);
  for (std::uint32_t a = 0; a < 0x40; ++a) rig.Board().SetCell(kPic, BoardMemory::kEeprom, a, 0xC0 + a);
}

TEST(PicSocket, ReadBringsMemoriesConfigurationAndIdIntoImagesAndTree) {
  SocketRig rig("PIC16F84A");
  FillBoard(rig);
  rig.Board().SetCell(kPic, BoardMemory::kConfig, 0x2007, 0x3FF1);
  const std::uint16_t id[] = {0x3FF1, 0x3FF2, 0x3FFA, 0x3FFB};
  for (std::uint32_t i = 0; i < 4; ++i) rig.Board().SetCell(kPic, BoardMemory::kId, 0x2000 + i, id[i]);
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0000 03FF", "R 0000 003F 1", "R 2007 2007 2", "R 2000 2003 2"}));
  ASSERT_TRUE(rig.code.IsWord());
  for (std::uint32_t a = 0; a < 0x400; ++a) ASSERT_EQ(rig.code.CellValue(a), (a * 5) & 0x3FFF) << a;
  // 4-digit EEPROM values: the low byte of each is stored.
  for (std::uint32_t a = 0; a < 0x40; ++a) ASSERT_EQ(rig.eeprom.GetByte(a), 0xC0 + a) << a;
  EXPECT_EQ(rig.ParamText("CP"), "Code protection: Off");
  EXPECT_EQ(rig.ParamText("PWRTE"), "Power-up timer: Enabled");
  EXPECT_EQ(rig.ParamText("WDTE"), "Watchdog timer: Disabled");
  EXPECT_EQ(rig.ParamText("FOSC"), "Oscillator: XT");
  EXPECT_EQ(rig.ParamText("ID"), "ID : 12AB");
  EXPECT_EQ(rig.observer.finished, 1);
}

TEST(PicSocket, WriteSendsConfigurationWordAndIdLine) {
  SocketRig rig("PIC16F84A");
  rig.Select("PWRTE", "Enabled");
  rig.Select("WDTE", "Disabled");
  rig.Select("FOSC", "XT");
  const auto id = rig.Device().State().FindParam("ID");
  rig.Device().State().EditChoiceText(*id + 1, "12AB");  // edited in the tree
  rig.Tick({"CONFIG", "ID"});
  ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(),
            (Lines{"R 2006 2006 2", "W 2007 2007 2", "3FF1", "W 2000 2003 2", "3FF13FF23FFA3FFB"}));
  EXPECT_EQ(rig.Board().Cell(kPic, BoardMemory::kConfig, 0x2007), 0x3FF1);
  EXPECT_EQ(rig.Board().Cell(kPic, BoardMemory::kId, 0x2003), 0x3FFB);
}

// An untouched tree writes the first choices with every unimplemented bit 1, as the chip reads it.
TEST(PicSocket, UntouchedConfigurationIsWrittenWithUnimplementedBitsOne) {
  struct Case {
    const char* device;
    const char* word;
  };
  for (const Case c : {Case{"PIC16C84", "3FFF"}, Case{"PIC16F628A", "3F7F"}, Case{"PIC16F877A", "3F7F"}}) {
    SocketRig rig(c.device);
    rig.Tick({"CONFIG"});
    ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt) << c.device;
    const Lines lines = rig.LinesOfLastRun();
    const auto head = std::find(lines.begin(), lines.end(), "W 2007 2007 2");
    ASSERT_TRUE(head != lines.end() && head + 1 != lines.end()) << c.device;
    EXPECT_EQ(*(head + 1), c.word) << c.device;
  }
}

TEST(PicSocket, WriteSendsEepromBytesAsFourDigitValues) {
  SocketRig rig("PIC16F628A");
  for (std::uint32_t a = 0; a < 0x80; ++a) rig.eeprom.SetByte(a, static_cast<std::uint8_t>(0xFF - a));
  rig.Tick({"EEPROM"});
  ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  const Lines lines = rig.LinesOfLastRun();
  ASSERT_EQ(lines.size(), 1 + 1 + 8u);
  EXPECT_EQ(lines[0], "R 2006 2006 2");
  EXPECT_EQ(lines[1], "W 0000 007F 1");
  EXPECT_EQ(lines[2], "00FF00FE00FD00FC00FB00FA00F900F800F700F600F500F400F300F200F100F0");
  EXPECT_EQ(rig.Board().Cell(kPic, BoardMemory::kEeprom, 0x7F), 0x80);
}

TEST(PicSocket, AnIdThatIsNotHexEndsTheWriteBeforeItsLine) {
  SocketRig rig("PIC16F877A");
  const auto id = rig.Device().State().FindParam("ID");
  rig.Device().State().EditChoiceText(*id + 1, "12G4");
  rig.Tick({"ID"});
  const auto failure = rig.Run(DeviceOperation::opWrite);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->find("'12G4'"), std::string::npos);
  EXPECT_EQ(rig.LinesOfLastRun(), Lines{"R 2006 2006 2"});  // the signature check only
  EXPECT_FALSE(rig.comm.IsOpen());
}

TEST(PicSocket, EraseSendsItsLineAndNeedsTheExactPrompt) {
  SocketRig rig("PIC16F876A");
  rig.Board().SetCell(kPic, BoardMemory::kCode, 0, 0x0000);
  ASSERT_EQ(rig.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 2006 2006 2", "E 0 FF"}));
  EXPECT_EQ(rig.Board().Cell(kPic, BoardMemory::kCode, 0), 0x3FFF);
  rig.Device().State().SetSignature({});  // the erase's own prompt, not the signature check before it
  rig.Board().SetFaults({.wrong_prompt = true});
  EXPECT_EQ(rig.Run(DeviceOperation::opErase), kNotValidAnswer);
}

TEST(PicSocket, VerifyComparesWordsConfigurationUnderItsMaskAndTheId) {
  SocketRig rig("PIC16F84A");
  FillBoard(rig);
  rig.Board().SetCell(kPic, BoardMemory::kConfig, 0x2007, 0x3FF1);
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opRead), std::nullopt);
  // The tree holds what was read (the ID to compare with is the first choice, still FFFF).
  for (std::uint32_t i = 0; i < 4; ++i) rig.Board().SetCell(kPic, BoardMemory::kId, 0x2000 + i, 0x3FFF);
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(rig.Device().Errors().empty());

  rig.code.SetCellValue(0x3FF, 0xFFFF);  // differs: the chip word is 0x13FB
  rig.code.SetCellValue(0, 0xC000);      // equal under the 14-bit mask
  rig.eeprom.SetByte(0x3F, 0);
  rig.Select("WDTE", "Enabled");
  rig.Board().SetCell(kPic, BoardMemory::kId, 0x2001, 0x3FF0);
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(rig.Device().Errors(),
            (Lines{"FLASH   Addres: 03FF  Source: 3FFF <> Chip: 13FB",
                   "EEPROM   Addres: 003F  Source: 00 <> Chip: FF", "CONFIG   Source: 3FF5 <> Chip: 3FF1",
                   "ID       Source: FFFF <> Chip: F0FF"}));
}

TEST(PicSocket, BlankCheckCoversMemoriesConfigurationAndId) {
  SocketRig rig("PIC16C84");
  rig.Tick();
  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(rig.As<PicSocketCore>().Outcome(), kDeviceIsBlank);
  EXPECT_EQ(rig.LinesOfLastRun(), (Lines{"R 0000 03FF", "R 0000 003F 1", "R 2007 2007 2", "R 2000 2003 2"}));

  rig.Board().SetCell(kPic, BoardMemory::kCode, 0x10, 0x2834);
  rig.Board().SetCell(kPic, BoardMemory::kConfig, 0x2007, 0x3FF1);
  rig.Board().SetCell(kPic, BoardMemory::kId, 0x2000, 0x3FF1);
  ASSERT_EQ(rig.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(rig.As<PicSocketCore>().Outcome(), "");
  EXPECT_EQ(rig.Device().Errors(),
            (Lines{"PROGRAM   Addres: 0010  Source: 3FFF <> Chip: 2834",
                   "CONFIG   Source: 3FFF <> Chip: 3FF1", "ID       Source: FFFF <> Chip: 1FFF"}));
}

TEST(PicSocketOverPty, ProgramMemoryRoundTripsThroughThePosixBackend) {
  SocketRig rig("PIC16F877A", Line::kPty);
  for (std::uint32_t a = 0; a < 0x2000; ++a)
    rig.code.SetCellValue(a, static_cast<std::uint16_t>((a * 13) & 0x3FFF));
  rig.Tick({"CODE"});
  ASSERT_EQ(rig.Run(DeviceOperation::opWrite), std::nullopt);
  ASSERT_EQ(rig.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(rig.Device().Errors().empty());
  EXPECT_EQ(rig.Board().Cell(kPic, BoardMemory::kCode, 0x1FFF), (0x1FFF * 13) & 0x3FFF);
}

}  // namespace
}  // namespace zembrix
