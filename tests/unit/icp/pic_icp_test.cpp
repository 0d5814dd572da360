// The PIC16 in-circuit family against the ICSP chip model: the exact line traffic of a command and of data
// frames, and each routine (read, verify and its listing, write, erase, configuration and ID, Abort, the
// range checks) on the shipped catalogue's devices.
#include "devices/families/pic_icp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "devices/verify_listing.h"
#include "icp_fixture.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

using icp_test::OpenedDevice;
using icp_test::RunObserver;
using Pic = OpenedDevice<PicIcpCore, Pic16IcspChip>;

const std::string& Catalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_pic.chp");
  return text;
}

// Shrinks an area to its first `words` words, so that writes (6 ms a word) stay short.
void Shorten(Pic& pic, const char* type, std::int32_t words) {
  pic.device->State().ChangeArea(pic.AreaOf(type),
                                 [&](TAreaData& area) { area.EndAddr = area.StartAddr + words - 1; });
}

TEST(PicIcpLines, OpeningTheDeviceLeavesTheLinesIdleAndComputesTheClockDelay) {
  Pic pic(Catalogue(), "PIC16F84A_ICP", 0.012);
  ASSERT_NE(pic.device, nullptr);
  EXPECT_EQ(pic.device->Link().ClockDelayCount, 833);  // round(10 / 0.012)
  EXPECT_FALSE(pic.device->NeedsConnect());
  EXPECT_TRUE(pic.host.swap_hex_bytes);
  EXPECT_TRUE(pic.comm.IsOpen());
  const HostOutputLines idle{true, false, false};  // data 0 is DTR on; clock and Vpp off
  EXPECT_EQ(pic.comm.ActiveSimulatedDevice()->OutputLines(), idle);
}

TEST(PicIcpLines, ACommandAndADataFrameGoOutLeastSignificantBitFirstWithDataChangingWhileTheClockIsHigh) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.device->EnterProgramMode();
  pic.device->Adapter().ResetCounts();
  pic.recorder->StartRecording();

  pic.device->Link().SendCommand(pic_icsp::kLoadProgramData);  // 000010: bits 0, 1, 0, 0, 0, 0
  EXPECT_EQ(pic.recorder->Events(), "R+ R- R+ D- R- R+ D+ R- R+ R- R+ R- R+ R- ");
  // Twelve clock edges and two data changes reach the port; the four unchanged data bits are skipped.
  EXPECT_EQ(pic.device->Adapter().Counts().rts, 12u);
  EXPECT_EQ(pic.device->Adapter().Counts().dtr, 2u);
  EXPECT_EQ(pic.device->Adapter().Counts().skipped, 4u);

  pic.recorder->StartRecording();
  pic.device->Link().SendDataWord(0x1234);  // frame 0x2468: start 0, data 0x1234 LSB first, stop 0
  EXPECT_EQ(pic.recorder->Events(),
            "R+ R- "     // start bit 0
            "R+ R- "     // d0 0
            "R+ R- "     // d1 0
            "R+ D- R- "  // d2 1
            "R+ D+ R- "  // d3 0
            "R+ D- R- "  // d4 1
            "R+ R- "     // d5 1
            "R+ D+ R- "  // d6 0
            "R+ R- "     // d7 0
            "R+ R- "     // d8 0
            "R+ D- R- "  // d9 1
            "R+ D+ R- "  // d10 0
            "R+ R- "     // d11 0
            "R+ D- R- "  // d12 1
            "R+ D+ R- "  // d13 0
            "R+ R- ");   // stop bit 0
  pic.device->Link().SendCommand(pic_icsp::kBeginProgramming);
  std::this_thread::sleep_for(std::chrono::milliseconds(9));  // the programming cycle
  EXPECT_EQ(pic.chip->CodeWord(0), 0x1234);

  // Reading: the data line is released (DTR off) and sampled at the end of each of 16 high phases.
  pic.chip->SetCodeWord(1, 0x2A5A);
  pic.device->Link().SendCommand(pic_icsp::kIncrementAddress);
  pic.device->Link().SendCommand(pic_icsp::kReadProgramData);
  pic.device->SetDataMask(0x3FFF);
  pic.device->Adapter().ResetCounts();
  pic.recorder->StartRecording();
  EXPECT_EQ(pic.device->Link().ReceiveDataWord(pic.device->DataMask()), 0x2A5A);
  std::string expected = "D- ";
  for (int i = 0; i < 16; ++i) expected += "R+ R- ";
  EXPECT_EQ(pic.recorder->Events(), expected);
  EXPECT_EQ(pic.device->Adapter().Counts().cts, 16u);
}

TEST(PicIcpRead, ReadsEveryAreaHighByteFirstMaskedToItsWidthAndDecodesTheTree) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  for (int i = 0; i < 1024; ++i) pic.chip->SetCodeWord(i, static_cast<std::uint16_t>(0x3000 + i));
  pic.chip->SetDataByte(0, 0xA5);
  pic.chip->SetDataByte(63, 0x5A);
  pic.chip->SetConfigWord(0x3FF2);  // no protection, PWRT enabled (bit 3 = 0), WDT off, HS
  for (int i = 0; i < 4; ++i) pic.chip->SetIdWord(i, static_cast<std::uint16_t>(0x3FF1 + i));
  pic.Tick({"CODE", "EEPROM", "CONFIG", "ID"});
  RunObserver observer;
  pic.Run(DeviceOperation::opRead, observer);
  EXPECT_EQ(observer.Exception(), std::nullopt);

  ASSERT_EQ(pic.code.DataCount(), 2048);
  EXPECT_EQ(pic.code.GetByte(0), 0x30);
  EXPECT_EQ(pic.code.GetByte(1), 0x00);
  EXPECT_EQ(pic.code.GetByte(2046), 0x33);
  EXPECT_EQ(pic.code.GetByte(2047), 0xFF);
  EXPECT_EQ(pic.eeprom.GetByte(0), 0xA5);
  EXPECT_EQ(pic.eeprom.GetByte(63), 0x5A);
  EXPECT_EQ(pic.ParamText("CP"), "Code protection: Off");
  EXPECT_EQ(pic.ParamText("PWRTE"), "Power-up timer: Enabled");
  EXPECT_EQ(pic.ParamText("WDTE"), "Watchdog timer: Disabled");
  EXPECT_EQ(pic.ParamText("FOSC"), "Oscillator: HS");
  EXPECT_EQ(pic.ParamText("ID"), "ID : 1234");
  // One reset and then the percents of the words, for each of the two memory areas, ending at 100.
  const std::vector<int> progress = observer.Progress();
  EXPECT_EQ(std::count(progress.begin(), progress.end(), -1), 2);
  EXPECT_EQ(progress.back(), 100);
  // The lines are idle again and the port stays open.
  EXPECT_TRUE(pic.comm.IsOpen());
  EXPECT_FALSE(pic.chip->InProgrammingMode());
}

TEST(PicIcpVerify, ListsTenDifferencesPerAreaThenOneLimitLine) {
  struct Case {
    int differences;
    std::size_t lines;
  };
  for (const Case c : {Case{0, 0}, Case{10, 10}, Case{11, 11}, Case{500, 11}}) {
    Pic pic(Catalogue(), "PIC16F84A_ICP");
    ASSERT_NE(pic.device, nullptr);
    pic.Tick({"CODE"});
    ASSERT_TRUE(pic.Run(DeviceOperation::opRead) == std::nullopt);
    for (int i = 0; i < c.differences; ++i) pic.chip->SetCodeWord(2 * i, 0x0000);
    EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
    ASSERT_EQ(pic.device->Errors().size(), c.lines) << c.differences;
    if (c.differences > 0) {
      EXPECT_EQ(pic.device->Errors()[0], "FLASH   Addres: 0000  Source: 3FFF <> Chip: 0000");
    }
    if (c.differences >= 2) {
      EXPECT_EQ(pic.device->Errors()[1], "FLASH   Addres: 0002  Source: 3FFF <> Chip: 0000");
    }
    if (c.differences > 10) {
      EXPECT_EQ(pic.device->Errors()[10], "More errors ...");
    }
  }
}

TEST(PicIcpVerify, EachAreaKeepsItsOwnCountAndValuesOutsideTheWidthAlwaysDiffer) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Tick({"CODE", "EEPROM", "CONFIG", "ID"});
  ASSERT_EQ(pic.Run(DeviceOperation::opRead), std::nullopt);
  // The tree now holds the chip's configuration; ask for another one and another ID.
  pic.Select("FOSC", "LP");
  pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, "abcd");
  for (int i = 0; i < 12; ++i) pic.code.SetByte(2 * i, 0xFF);  // 0xFFFF never equals a 14-bit word
  for (int i = 0; i < 12; ++i) pic.eeprom.SetByte(i, 0x00);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  const std::vector<std::string>& lines = pic.device->Errors();
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "FLASH   Addres: 0000  Source: FFFF <> Chip: 3FFF");
  EXPECT_EQ(lines[10], "More errors ...");
  EXPECT_EQ(lines[11], "EEPROM   Addres: 0000  Source: 00 <> Chip: FF");
  EXPECT_EQ(lines[21], "More errors ...");
  EXPECT_EQ(lines[22], "CONFIG   Source: 3FFC <> Chip: 3FFF");
  // The chip's ID is upper-case ABCD only if its locations say so; here they are erased (F each).
  EXPECT_EQ(lines[23], "ID       Source: abcd <> Chip: FFFF");
}

TEST(PicIcpVerify, AnIdTextInLowerCaseDiffersFromTheChipsUpperCaseText) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  for (int i = 0; i < 4; ++i) pic.chip->SetIdWord(i, static_cast<std::uint16_t>(0x3FF0 | (0xA + i)));
  pic.Tick({"ID"});
  pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, "ABCD");
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty());
  pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, "abcd");
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(pic.device->Errors(), std::vector<std::string>{"ID       Source: abcd <> Chip: ABCD"});
}

TEST(PicIcpWrite, ProgramsCodeDataConfigurationAndIdThenVerifiesClean) {
  Pic pic(Catalogue(), "PIC16F628A_ICP");
  ASSERT_NE(pic.device, nullptr);
  Shorten(pic, "CODE", 4);
  Shorten(pic, "EEPROM", 3);
  for (int i = 0; i < 4; ++i) pic.code.SetCellValue(i, static_cast<std::uint16_t>(0x2800 + i));
  for (int i = 0; i < 3; ++i) pic.eeprom.SetByte(i, static_cast<std::uint8_t>(0x10 * (i + 1)));
  pic.Select("FOSC", "INTOSC, I/O on RA6");
  pic.Select("WDTE", "Disabled");
  pic.Select("LVP", "Disabled");
  pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, "C0DE");
  pic.Tick({"CODE", "EEPROM", "CONFIG", "ID"});
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);

  for (int i = 0; i < 4; ++i) EXPECT_EQ(pic.chip->CodeWord(i), 0x2800 + i);
  EXPECT_EQ(pic.chip->CodeWord(4), 0x3FFF);
  EXPECT_EQ(pic.chip->DataByte(2), 0x30);
  EXPECT_EQ(pic.chip->DataByte(3), 0xFF);
  EXPECT_EQ(pic.chip->ConfigWord(), 0x3F78);  // LVP 0, FOSC 100, WDTE 0; the rest unprogrammed
  EXPECT_EQ(pic.chip->IdWord(0), 0xC);
  EXPECT_EQ(pic.chip->IdWord(3), 0xE);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
}

TEST(PicIcpWrite, BadIdTextsStopTheWriteWithTheConversionOrRangeError) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case c :
       {Case{"12G4", "'$12G4' is not a valid integer value"}, Case{"12345", "Range check error"}}) {
    Pic pic(Catalogue(), "PIC16F84A_ICP");
    ASSERT_NE(pic.device, nullptr);
    pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, c.text);
    pic.Tick({"ID"});
    EXPECT_EQ(pic.Run(DeviceOperation::opWrite), c.message);
    EXPECT_FALSE(pic.chip->InProgrammingMode());  // the guard still left the lines idle
  }
}

// The device ID at 0x2006 (its revision bits left out) must be the catalogue's before Write and Erase.
TEST(PicIcpSignature, AnotherChipStopsWriteAndErase) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.device->State().SetSignature("0E20");  // as if a PIC16F877A were expected
  pic.chip->SetCodeWord(5, 0x0123);
  pic.Tick({"CODE"});
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opErase}) {
    EXPECT_EQ(pic.Run(operation),
              "The chip answers with the signature 0560, but PIC16F84A (in circuit) has the "
              "signature 0E20: it is not the chosen device.");
    EXPECT_EQ(pic.chip->CodeWord(5), 0x0123);
    EXPECT_FALSE(pic.chip->InProgrammingMode());
  }
}

TEST(PicIcpErase, TheCodeProtectEraseClearsAProtectedChipAndThe7xUsesItsBulkErase) {
  for (const char* name : {"PIC16F84A_ICP", "PIC16F74_ICP"}) {
    Pic pic(Catalogue(), name);
    ASSERT_NE(pic.device, nullptr);
    EXPECT_EQ(pic.device->Pic16F7Mode, std::string(name) == "PIC16F74_ICP");
    pic.chip->SetCodeWord(5, 0x0123);
    pic.chip->SetConfigWord(0x0000);  // everything protected
    pic.chip->ClearCommandLog();
    EXPECT_EQ(pic.Run(DeviceOperation::opErase), std::nullopt) << name;
    EXPECT_EQ(pic.chip->CodeWord(5), 0x3FFF) << name;
    EXPECT_EQ(pic.chip->ConfigWord(), 0x3FFF) << name;
    // The device ID is read first (Load Configuration, six increments to 0x2006, Read Data).
    const std::vector<int> expected =
        pic.device->Pic16F7Mode
            ? std::vector<int>{0, 6, 6, 6, 6, 6, 6, 4, 9}
            : std::vector<int>{0, 6, 6, 6, 6, 6, 6, 4, 0, 6, 6, 6, 6, 6, 6, 6, 1, 7, 8, 1, 7};
    EXPECT_EQ(pic.chip->CommandLog(), expected) << name;
  }
}

TEST(PicIcpWrite, The7xProgramsWithEndProgrammingAndNeedsAnErasedChip) {
  Pic pic(Catalogue(), "PIC16F77_ICP");
  ASSERT_NE(pic.device, nullptr);
  Shorten(pic, "CODE", 2);
  pic.code.SetCellValue(0, 0x1555);
  pic.code.SetCellValue(1, 0x2AAA);
  pic.chip->SetCodeWord(1, 0x0FFF);  // not erased: programming can only clear bits
  pic.Tick({"CODE"});
  pic.device->SetEraseBeforeWrite(false);
  pic.chip->ClearCommandLog();
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->CommandLog(), (std::vector<int>{0, 6, 6, 6, 6, 6, 6, 4, 2, 8, 14, 6, 2, 8, 14, 6}));
  EXPECT_EQ(pic.chip->CodeWord(0), 0x1555);
  EXPECT_EQ(pic.chip->CodeWord(1), 0x0AAA);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(pic.device->Errors(),
            std::vector<std::string>{"FLASH   Addres: 0001  Source: 2AAA <> Chip: 0AAA"});
  // By default the Write erases first (the bulk erase alone), and the word comes out right.
  pic.device->SetEraseBeforeWrite(true);
  pic.chip->ClearCommandLog();
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->CommandLog(), (std::vector<int>{0, 6, 6, 6, 6, 6, 6, 4, 9, 2, 8, 14, 6, 2, 8, 14, 6}));
  EXPECT_EQ(pic.chip->CodeWord(1), 0x2AAA);
}

TEST(PicIcpWrite, AHostThatDoesNotWaitForTheProgrammingCycleLosesTheFollowingWords) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  Shorten(pic, "CODE", 3);
  for (int i = 0; i < 3; ++i) pic.code.SetCellValue(i, 0x0100);
  pic.Tick({"CODE"});
  pic.device->SetEraseBeforeWrite(false);
  pic.device->Sleep = [](std::chrono::milliseconds) {};
  pic.chip->SetSlowCycles(10'000);  // so the next words come early even on a slow, loaded machine
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  // Words 1 and 2 came during word 0's cycle, and the routine's end took Vpp away before that cycle was
  // over: nothing was programmed.
  EXPECT_EQ(pic.chip->CodeWord(0), 0x3FFF);
  EXPECT_EQ(pic.chip->CodeWord(1), 0x3FFF);
  EXPECT_EQ(pic.chip->CodeWord(2), 0x3FFF);
}

TEST(PicIcpRoutines, AbortStopsAtTheNextWordAndKeepsWhatWasRead) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  for (int i = 0; i < 1024; ++i) pic.chip->SetCodeWord(i, 0x0000);
  pic.Tick({"CODE"});
  RunObserver observer;
  observer.AbortAt(*pic.device, 10);
  pic.Run(DeviceOperation::opRead, observer);
  EXPECT_EQ(observer.Exception(), "Operation aborted");
  EXPECT_EQ(observer.Finished(), 1);
  // The progress first shows 10 after word 98 (9.57 %); the Abort then stops the 99th word, whose
  // bytes keep the image's fill.
  EXPECT_EQ(pic.code.GetByte(2 * 97), 0x00);
  EXPECT_EQ(pic.code.GetByte(2 * 98), 0xFF);
  EXPECT_FALSE(pic.chip->InProgrammingMode());
}

TEST(PicIcpRoutines, WithNoAreaTickedEachRoutineStillSwitchesVppAndFinishes) {
  Pic pic(Catalogue(), "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Tick({});
  for (DeviceOperation op : {DeviceOperation::opRead, DeviceOperation::opWrite, DeviceOperation::opErase}) {
    pic.recorder->StartRecording();
    EXPECT_EQ(pic.Run(op), std::nullopt);
    const std::string events = pic.recorder->Events();
    // Read touches no line; Write and Erase switch the programming voltage on, and the guard off again.
    if (op == DeviceOperation::opRead) {
      EXPECT_EQ(events, "");
    } else {
      EXPECT_EQ(events.substr(0, 3), "B+ ") << events;
      EXPECT_EQ(events.substr(events.size() - 3), "B- ") << events;
    }
  }
}

TEST(PicIcpRoutines, AreaBoundsAndBufferLimitsAreRangeErrors) {
  struct Case {
    const char* type;
    std::int32_t start, end, width;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"CODE", 5, 4, 14, std::nullopt},         // one below: empty
      {"CODE", 5, 3, 14, "Range check error"},  // two below
      {"CODE", 0, 0x10000, 14, "Range check error"},
      {"CODE", 0, 3, -1, "Range check error"},
      {"CONFIG", 0, 63, 14, std::nullopt},         // 64 words fill the 128-byte buffer
      {"CONFIG", 0, 64, 14, "Range check error"},  // the 65th does not fit
      {"ID", 0, 127, 4, std::nullopt},
      {"ID", 0, 128, 4, "Range check error"},
  };
  for (const Case& c : cases) {
    Pic pic(Catalogue(), "PIC16F84A_ICP");
    ASSERT_NE(pic.device, nullptr);
    pic.device->State().ChangeArea(pic.AreaOf(c.type), [&](TAreaData& area) {
      area.StartAddr = c.start;
      area.EndAddr = c.end;
      area.Width = c.width;
    });
    pic.Tick({c.type});
    EXPECT_EQ(pic.Run(DeviceOperation::opRead), c.error) << c.type << " " << c.start << ".." << c.end;
  }
}

TEST(PicIcpFrame, Pic16F7ModeIsAPlainSubstringTestOfTheName) {
  for (const auto& [name, mode] : {std::pair{"PIC16F74_ICP", true}, std::pair{"PIC16F77_ICP", true},
                                   std::pair{"PIC16F877A_ICP", false}, std::pair{"PIC16F84A_ICP", false}}) {
    Pic pic(Catalogue(), name);
    ASSERT_NE(pic.device, nullptr);
    EXPECT_EQ(pic.device->Pic16F7Mode, mode) << name;
  }
}

TEST(PicIcpConfig, BuildAreaWordStopsAtAParameterWithoutChoices) {
  const std::string text =
      "[Chip "
      "PIC16F84A_ICP]\nInitClass=TfrmMICROCHIP_PIC_ICP\nArea_1_content=CONFIG|c\nArea_1_data=CONFIG,0,0,14\n"
      "Param_1_content=A|A|CONFIG\nParam_1_choice1=one\nParam_1_choice1_data=xxxxxxxxxxxxx0\n"
      "Param_2_content=Empty|E|CONFIG\n"
      "Param_3_content=B|B|CONFIG\nParam_3_choice1=two\nParam_3_choice1_data=xxxxxxxxxxxx0x\n";
  Pic pic(text, "PIC16F84A_ICP");
  ASSERT_NE(pic.device, nullptr);
  // From the erased word: bits no parameter reaches stay 1.
  EXPECT_EQ(pic.device->BuildAreaWord("CONFIG"), 0x3FFE);
}

}  // namespace
}  // namespace zembrix
