// The enhanced mid-range PIC family against its chip model, on the shipped catalogue's devices: a chip
// clock that moves only by the routine's own waits, so that a wait too short is too short on any machine.
#include "devices/families/pic_enhanced_icp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "icp_fixture.h"
#include "sim/chips/pic_enhanced_chip.h"

namespace zembrix {
namespace {

using icp_test::OpenedDevice;
using Opened = OpenedDevice<PicEnhancedIcpCore, PicEnhancedChip>;

const std::string& Catalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_pic16f1.chp");
  return text;
}

// A device whose chip's time passes only while the routine waits (`wait_share` of each wait).
struct Pic : Opened {
  explicit Pic(const char* name, double wait_share = 1.0) : Opened(Catalogue(), name) {
    if (device == nullptr) return;
    chip->SetClock(
        [this] { return std::chrono::steady_clock::time_point(std::chrono::microseconds(now_us.load())); });
    device->Sleep = [this, wait_share](std::chrono::milliseconds ms) {
      now_us += static_cast<std::int64_t>(static_cast<double>(ms.count()) * 1000.0 * wait_share);
    };
  }
  // Shrinks an area to its first `cells` cells, so that the routines stay short.
  void Shorten(const char* type, std::int32_t cells) {
    device->State().ChangeArea(AreaOf(type),
                               [&](TAreaData& area) { area.EndAddr = area.StartAddr + cells - 1; });
  }
  // The image a toolchain HEX file of this firmware gives: program words, user IDs at 8000h, the two
  // configuration words and EEPROM bytes one per word from F000h.
  void LoadToolchainImage() {
    code.SetDefaultData(0x3FFF);
    code.SetDataCount(0);
    code.SetDataCount(2 * 0xF004);
    for (int i = 0; i < 40; ++i) code.SetCellValue(i, static_cast<std::uint16_t>(0x3000 + i));
    for (int i = 0; i < 4; ++i) code.SetCellValue(0x8000 + i, static_cast<std::uint16_t>(i + 1));
    code.SetCellValue(0x8007, 0x3FE4);  // FOSC INTOSC, WDTE off
    code.SetCellValue(0x8008, 0x3EFF);  // PLLEN off
    for (int i = 0; i < 3; ++i) code.SetCellValue(0xF000 + i, static_cast<std::uint16_t>(0xA0 + i));
  }
  std::atomic<std::int64_t> now_us{1'000'000};
};

TEST(PicEnhancedWrite, AToolchainFilesSectionsGoToTheirAreasAndAreWrittenAndVerified) {
  Pic pic("PIC16F1829_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Shorten("CODE", 64);
  pic.Shorten("EEPROM", 8);
  pic.LoadToolchainImage();
  // As the file loaders do: the sections go to their areas, which are ticked with program memory.
  const std::vector<std::size_t> rows = pic.device->TakeFileSections(pic.code, pic.eeprom);
  EXPECT_EQ(rows, (std::vector<std::size_t>{pic.AreaOf("CONFIG1"), pic.AreaOf("CONFIG2"), pic.AreaOf("ID"),
                                            pic.AreaOf("EEPROM")}));
  EXPECT_EQ(pic.code.DataCount(), 128);  // cut back to program memory
  EXPECT_EQ(pic.eeprom.GetByte(2), 0xA2);
  EXPECT_EQ(pic.ParamText("FOSC"), "Oscillator: INTOSC - INTOSC oscillator: I/O function on CLKIN pin");
  EXPECT_EQ(pic.ParamText("PLLEN"), "4x PLL: OFF - 4x PLL disabled");
  pic.Tick({"CODE", "CONFIG1", "CONFIG2", "ID", "EEPROM"});
  pic.chip->SetDataByte(5, 0x77);  // the Write of the data memory erases it first
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(pic.chip->CodeWord(i), 0x3000 + i) << i;
  EXPECT_EQ(pic.chip->CodeWord(40), 0x3FFF);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pic.chip->IdWord(i), i + 1);
  EXPECT_EQ(pic.chip->ConfigWord(0), 0x3FE4);
  EXPECT_EQ(pic.chip->ConfigWord(1), 0x3EFF);
  EXPECT_EQ(pic.chip->DataByte(2), 0xA2);
  EXPECT_EQ(pic.chip->DataByte(5), 0xFF);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
  pic.chip->SetDataByte(1, 0x00);
  pic.chip->SetConfigWord(0, 0x3FE0);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(pic.device->Errors(), (std::vector<std::string>{"EEPROM   Addres: 0001  Source: A1 <> Chip: 00",
                                                            "CONFIG1   Source: 3FE4 <> Chip: 3FE0"}));
}

TEST(PicEnhancedWrite, WithoutItsWaitsTheChipKeepsNothing) {
  // Half of each wait: the entry still holds long enough, every programming cycle is cut short.
  Pic pic("PIC12F1822_ICP", 0.5);
  ASSERT_NE(pic.device, nullptr);
  pic.Shorten("CODE", 16);
  for (int i = 0; i < 16; ++i) pic.code.SetCellValue(i, 0x0100);
  pic.Tick({"CODE"});
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->CodeWord(0), 0x3FFF);
}

TEST(PicEnhancedWrite, TheProgramAloneKeepsConfigurationAndIdsUnlessTheChipIsProtected) {
  for (const bool protected_code : {false, true}) {
    Pic pic("PIC16F1823_ICP");
    ASSERT_NE(pic.device, nullptr);
    pic.Shorten("CODE", 20);
    pic.chip->SetCodeWord(30, 0x1111);  // beyond the file: erased with the rest of program memory
    pic.chip->SetConfigWord(0, protected_code ? 0x3F7F : 0x3FE4);
    for (int i = 0; i < 20; ++i) pic.code.SetCellValue(i, static_cast<std::uint16_t>(0x2000 | i));
    pic.Tick({"CODE"});
    EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
    EXPECT_EQ(pic.chip->CodeWord(19), 0x2013) << protected_code;
    EXPECT_EQ(pic.chip->CodeWord(30), 0x3FFF) << protected_code;
    // Only the erase from configuration space lifts the protection, and it takes the configuration along.
    EXPECT_EQ(pic.chip->ConfigWord(0), protected_code ? 0x3FFF : 0x3FE4);
  }
}

TEST(PicEnhancedWrite, WithoutTheEraseEachRowIsErasedBeforeItIsProgrammed) {
  Pic pic("PIC16F1829_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Shorten("CODE", 32);
  pic.chip->SetCodeWord(5, 0x0000);
  pic.chip->SetCodeWord(40, 0x1234);  // another row: left alone
  for (int i = 0; i < 32; ++i) pic.code.SetCellValue(i, 0x2AAA);
  pic.device->SetEraseBeforeWrite(false);
  pic.Tick({"CODE"});
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->CodeWord(5), 0x2AAA);
  EXPECT_EQ(pic.chip->CodeWord(40), 0x1234);
}

TEST(PicEnhancedWrite, ParametersAndTheIdTextProgramTheConfigurationSpace) {
  Pic pic("PIC16F1459_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Select("FOSC", "INTOSC - INTOSC oscillator: I/O function on CLKIN pin");
  pic.Select("CPUDIV", "NOCLKDIV - NO CPU system divide");
  pic.device->State().EditChoiceText(*pic.device->State().FindParam("ID") + 1, "C0DE");
  pic.Tick({"CONFIG1", "CONFIG2", "ID"});
  EXPECT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(pic.chip->ConfigWord(0), 0x3FFC);
  EXPECT_EQ(pic.chip->ConfigWord(1), 0x3FCF);
  EXPECT_EQ(pic.chip->IdWord(0), 0xC);
  EXPECT_EQ(pic.chip->IdWord(3), 0xE);
  EXPECT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
  EXPECT_EQ(pic.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(pic.ParamText("CPUDIV"), "CPUDIV: NOCLKDIV - NO CPU system divide");
  EXPECT_EQ(pic.device->OperationNote(DeviceOperation::opRead), "Device ID 3023h, silicon revision 2002h");
}

TEST(PicEnhancedSignature, AnotherChipStopsWriteAndEraseAndTheRevisionBitsAreLeftOut) {
  Pic pic("PIC16F1829_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Tick({"CODE"});
  pic.Shorten("CODE", 4);
  EXPECT_EQ(pic.Run(DeviceOperation::opRead), std::nullopt);
  EXPECT_EQ(pic.device->OperationNote(DeviceOperation::opRead), "Device ID 27E0h, silicon revision 03h");
  pic.device->State().SetSignature("2760");  // as if a PIC16F1825 were expected
  pic.chip->SetCodeWord(1, 0x0123);
  for (DeviceOperation operation : {DeviceOperation::opWrite, DeviceOperation::opErase}) {
    EXPECT_EQ(pic.Run(operation),
              "The chip answers with the signature 27E0, but PIC16F1829 (in circuit, low voltage) has the "
              "signature 2760: it is not the chosen device.");
    EXPECT_EQ(pic.chip->CodeWord(1), 0x0123);
  }
}

TEST(PicEnhancedErase, ErasesAProtectedChipAndBlankCheckFindsItBlank) {
  Pic pic("PIC16F1847_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.Shorten("CODE", 8);
  pic.Shorten("EEPROM", 4);
  pic.chip->SetCodeWord(2, 0x0123);
  pic.chip->SetDataByte(3, 0x45);
  pic.chip->SetConfigWord(0, 0x3E7F);  // program and data memory protected
  pic.Tick({"CODE", "EEPROM", "CONFIG1", "CONFIG2", "ID"});
  EXPECT_EQ(pic.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_EQ(
      pic.device->Errors(),
      (std::vector<std::string>{
          "FLASH   Addres: 0000  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0001  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0002  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0003  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0004  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0005  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0006  Source: 3FFF <> Chip: 0000",
          "FLASH   Addres: 0007  Source: 3FFF <> Chip: 0000", "EEPROM   Addres: 0000  Source: FF <> Chip: 00",
          "EEPROM   Addres: 0001  Source: FF <> Chip: 00", "EEPROM   Addres: 0002  Source: FF <> Chip: 00",
          "EEPROM   Addres: 0003  Source: FF <> Chip: 00", "CONFIG1   Source: 3FFF <> Chip: 3E7F"}));
  EXPECT_EQ(pic.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(pic.chip->CodeWord(2), 0x3FFF);
  EXPECT_EQ(pic.chip->DataByte(3), 0xFF);
  EXPECT_EQ(pic.chip->ConfigWord(0), 0x3FFF);
  EXPECT_EQ(pic.Run(DeviceOperation::opBlankCheck), std::nullopt);
  EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
}

TEST(PicEnhancedFiles, AFileOfProgramMemoryAloneIsLeftAsItIs) {
  Pic pic("PIC16F1454_ICP");
  ASSERT_NE(pic.device, nullptr);
  pic.code.SetDataCount(2 * 8192);
  pic.code.SetCellValue(5, 0x1234);
  EXPECT_TRUE(pic.device->TakeFileSections(pic.code, pic.eeprom).empty());
  EXPECT_EQ(pic.code.DataCount(), 2 * 8192);
  EXPECT_EQ(pic.code.CellValue(5), 0x1234);
}

TEST(PicEnhancedFiles, ToolchainSectionsTakeOnlyTheWordsTheFileSet) {
  MemoryImage image;
  image.SetDataSize(DataSize::dsWord);
  image.SetDefaultData(0x3FFF);
  image.SetDataCount(2 * 0xF100);
  EXPECT_FALSE(ToolchainSectionsOf(image, kEnhancedHexLayout, 256).config[0]);
  EXPECT_FALSE(ToolchainSectionsOf(image, kEnhancedHexLayout, 256).eeprom);
  image.SetCellValue(0x8008, 0x1EFF);
  image.SetCellValue(0xF001, 0x0042);
  const ToolchainSections sections = ToolchainSectionsOf(image, kEnhancedHexLayout, 256);
  EXPECT_FALSE(sections.config[0]);
  EXPECT_EQ(sections.config[1], 0x1EFF);
  ASSERT_TRUE(sections.eeprom);
  EXPECT_EQ((*sections.eeprom)[0], 0xFF);
  EXPECT_EQ((*sections.eeprom)[1], 0x42);
  EXPECT_FALSE(ToolchainSectionsOf(image, kEnhancedHexLayout, 0).eeprom);  // a part without data memory
}

}  // namespace
}  // namespace zembrix
