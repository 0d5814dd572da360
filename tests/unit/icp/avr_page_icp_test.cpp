// The page-mode AVR family against its chip model, for one ATmega and one ATtiny: page writes (a last
// partial page, a page that straddles the end of the image), erased pages skipped, Poll RDY/BSY against
// the fixed waits, fuses written and read back, the lock-out checks and what happens without them, the
// clock-source question, the calibration byte and the signature check.
#include "devices/families/avr_page_icp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "icp_fixture.h"
#include "sim/chips/avr_page_chip.h"

namespace zembrix {
namespace {

using icp_test::OpenedDevice;
using Page = OpenedDevice<AvrPageIcpCore, AvrPageChip>;

const std::string& Catalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_avr_page.chp");
  return text;
}

struct PartCase {
  const char* device;
  std::int32_t page_words;
  std::uint8_t low, high, ext;  // the datasheet's factory fuse bytes
  const char* signature;
};
constexpr PartCase kParts[] = {
    {"ATmega328P_ICP", 64, 0x62, 0xD9, 0xFF, "1E 95 0F "},
    {"ATtiny85_ICP", 32, 0x62, 0xDF, 0xFF, "1E 93 0B "},
};

void Fill(MemoryImage& image, std::int64_t first_word, std::int64_t words, std::uint16_t seed) {
  for (std::int64_t p = first_word; p < first_word + words; ++p) {
    const auto w = static_cast<std::uint16_t>(seed + p * 0x0101);
    image.SetByte(2 * p, static_cast<std::uint8_t>(w >> 8));
    image.SetByte(2 * p + 1, static_cast<std::uint8_t>(w & 0xFF));
  }
}

std::uint16_t ImageWord(const MemoryImage& image, std::int64_t p) {
  return static_cast<std::uint16_t>(image.GetByte(2 * p) << 8 | image.GetByte(2 * p + 1));
}

TEST(AvrPageIcp, WritesPagesSkipsErasedOnesAndHandlesPartialAndStraddlingPages) {
  for (const PartCase& part : kParts) {
    SCOPED_TRACE(part.device);
    Page avr(Catalogue(), part.device);
    ASSERT_NE(avr.device, nullptr);
    const std::int64_t pw = part.page_words;
    // The area ends half-way through its third page; the image holds data in the first page and in the
    // last, partial one, the second page is erased (all 0xFF).
    avr.device->State().ChangeArea(avr.AreaOf("CODE"), [&](TAreaData& area) {
      area.EndAddr = static_cast<std::int32_t>(2 * pw + pw / 2 - 1);
    });
    Fill(avr.code, 0, pw, 0x1234);
    Fill(avr.code, 2 * pw, pw / 2, 0x4321);
    avr.chip->SetFlashWord(static_cast<std::int32_t>(pw + 3), 0x0000);           // erased by the Write
    avr.chip->SetFlashWord(static_cast<std::int32_t>(2 * pw + pw / 2), 0x0000);  // beyond the area
    avr.Tick({"CODE"});
    ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
    EXPECT_EQ(avr.device->Counts().chip_erases, 1u);
    EXPECT_EQ(avr.device->Counts().pages_written, 2u);
    EXPECT_EQ(avr.device->Counts().pages_skipped, 1u);
    EXPECT_EQ(avr.chip->PageWrites(), 2u);
    for (std::int64_t p = 0; p < 3 * pw; ++p) {
      const std::uint16_t expected = p < 2 * pw + pw / 2 ? ImageWord(avr.code, p) : 0xFFFF;
      ASSERT_EQ(avr.chip->FlashWord(static_cast<std::int32_t>(p)), expected) << "word " << p;
    }
    EXPECT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
    EXPECT_TRUE(avr.device->Errors().empty());

    // An image that ends in the middle of a page: the rest of that page is written as erased.
    avr.code.SetDataCount(static_cast<std::int32_t>(2 * (pw + 5)));
    Fill(avr.code, 0, pw + 5, 0x0F0F);
    avr.device->State().ChangeArea(
        avr.AreaOf("CODE"), [&](TAreaData& area) { area.EndAddr = static_cast<std::int32_t>(2 * pw - 1); });
    ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
    EXPECT_EQ(avr.chip->FlashWord(static_cast<std::int32_t>(pw + 4)), ImageWord(avr.code, pw + 4));
    EXPECT_EQ(avr.chip->FlashWord(static_cast<std::int32_t>(pw + 5)), 0xFFFF);

    // Read gives back what is there; Verify lists a word the chip lost.
    avr.code.SetDataCount(static_cast<std::int32_t>(4 * pw));
    avr.chip->SetFlashWord(2, 0x0000);
    ASSERT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
    ASSERT_EQ(avr.device->Errors().size(), 1u);
    EXPECT_NE(avr.device->Errors()[0].find("Chip: 0000"), std::string::npos) << avr.device->Errors()[0];
    ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
    EXPECT_EQ(ImageWord(avr.code, 2), 0x0000);
    EXPECT_EQ(ImageWord(avr.code, 1), avr.chip->FlashWord(1));
  }
}

TEST(AvrPageIcp, WithoutTheEraseFlashBitsCanOnlyClear) {
  Page avr(Catalogue(), "ATtiny85_ICP");
  avr.chip->SetFlashWord(0, 0x0F0F);
  avr.code.SetByte(0, 0xF0);
  avr.code.SetByte(1, 0xF0);
  avr.Tick({"CODE"});
  avr.device->SetEraseBeforeWrite(false);
  ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.device->Counts().chip_erases, 0u);
  EXPECT_EQ(avr.chip->FlashWord(0), 0x0000);
  avr.device->SetEraseBeforeWrite(true);
  ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(0), 0xF0F0);
}

TEST(AvrPageIcp, PollsReadyWhereThePartCanAndWaitsTheDatasheetTimesElsewhere) {
  // A part slower than its datasheet is still written right when it is polled.
  Page mega328(Catalogue(), "ATmega328P_ICP");
  mega328.chip->SetSlowCycles(3);
  Fill(mega328.code, 0, 256, 0x1111);
  mega328.Tick({"CODE", "EEPROM"});
  mega328.eeprom.SetByte(5, 0x42);
  ASSERT_EQ(mega328.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_GT(mega328.device->Counts().polls, 0u);
  EXPECT_EQ(mega328.chip->LostInstructions(), 0u);
  EXPECT_EQ(mega328.chip->FlashWord(255), ImageWord(mega328.code, 255));
  EXPECT_EQ(mega328.chip->EepromByte(5), 0x42);
  EXPECT_EQ(mega328.chip->EepromByte(4), 0xFF);

  // The ATmega8 has no Poll RDY/BSY: the erase, every page and every EEPROM byte wait their datasheet
  // times (the EEPROM bytes the erase left at 0xFF are not written again).
  Page mega8(Catalogue(), "ATmega8_ICP");
  Fill(mega8.code, 0, 64, 0x2222);
  mega8.device->State().ChangeArea(mega8.AreaOf("EEPROM"), [&](TAreaData& ee) { ee.EndAddr = 3; });
  mega8.eeprom.SetByte(1, 0x99);
  mega8.Tick({"CODE", "EEPROM"});
  ASSERT_EQ(mega8.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(mega8.device->Counts().polls, 0u);
  EXPECT_EQ(mega8.device->Counts().pages_written, 2u);
  EXPECT_GE(mega8.device->Counts().waited_us, 9000u + 2 * 4500u + 9000u);
  EXPECT_EQ(mega8.device->Counts().eeprom_skipped, 3u);
  EXPECT_EQ(mega8.chip->LostInstructions(), 0u);
  EXPECT_EQ(mega8.chip->FlashWord(63), ImageWord(mega8.code, 63));
  EXPECT_EQ(mega8.chip->EepromByte(1), 0x99);
}

// Chooses every parameter of the fuse areas as the catalogue's first choice, then the given ones.
void ChooseFuses(Page& avr, std::initializer_list<std::pair<const char*, const char*>> choices) {
  for (const TNodeData& node : avr.device->Nodes())
    if (node.IsParameter() && IsFuseAreaType(node.Area)) {
      ASSERT_TRUE(avr.device->State().SetParamByChoiceText(node.Key, "1"));
    }
  for (const auto& [key, choice] : choices) avr.Select(key, choice);
}

TEST(AvrPageIcp, FusesAreWrittenReadBackAndDecoded) {
  for (const PartCase& part : kParts) {
    SCOPED_TRACE(part.device);
    Page avr(Catalogue(), part.device);
    // As shipped.
    EXPECT_EQ(avr.chip->Fuse(0), part.low);
    EXPECT_EQ(avr.chip->Fuse(1), part.high);
    avr.Tick({"LOWFUSE", "HIGHFUSE", "EXTFUSE", "LOCKBITS"});
    ChooseFuses(avr, {{"EESAVE", "Programmed"}, {"CKDIV8", "Unprogrammed"}});
    EXPECT_TRUE(avr.device->FindingsBefore(DeviceOperation::opWrite).empty());
    ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
    EXPECT_EQ(avr.chip->Fuse(0), part.low | 0x80);
    EXPECT_EQ(avr.chip->Fuse(1), part.high & ~0x08);
    EXPECT_EQ(avr.chip->Fuse(2), part.ext);
    EXPECT_EQ(avr.chip->LockBits(), 0xFF);
    EXPECT_TRUE(avr.device->CanVerifyAfterWrite());

    // A fresh window reads them back into the tree, each marked as read.
    Page again(Catalogue(), part.device);
    again.chip->SetFuse(0, avr.chip->Fuse(0));
    again.chip->SetFuse(1, avr.chip->Fuse(1));
    again.Tick({"LOWFUSE", "HIGHFUSE", "CALIBRATION"});
    ASSERT_EQ(again.Run(DeviceOperation::opRead), std::nullopt);
    EXPECT_EQ(again.ParamText("EESAVE"), "EESAVE (EEPROM kept through chip erase): Programmed");
    EXPECT_EQ(again.ParamText("CKDIV8"), "CKDIV8 (clock divided by 8): Unprogrammed");
    EXPECT_EQ(again.ParamText("CAL"), "Calibration: 9C");
    EXPECT_EQ(again.ParamText("ID"), std::string("Signature: ") + part.signature);
    // Verify compares the bits the choices define.
    ASSERT_EQ(again.Run(DeviceOperation::opVerify), std::nullopt);
    EXPECT_TRUE(again.device->Errors().empty());
    again.chip->SetFuse(1, again.chip->Fuse(1) | 0x08);
    ASSERT_EQ(again.Run(DeviceOperation::opVerify), std::nullopt);
    ASSERT_EQ(again.device->Errors().size(), 1u);
    EXPECT_EQ(again.device->Errors()[0].rfind("HIGHFUSE", 0), 0u) << again.device->Errors()[0];
  }
}

TEST(AvrPageIcp, SpienIsRefusedAndTheChipKeepsItAnyway) {
  Page avr(Catalogue(), "ATmega328P_ICP");
  avr.Tick({"HIGHFUSE"});
  ChooseFuses(avr, {{"SPIEN", "Unprogrammed"}});
  const auto findings = avr.device->FindingsBefore(DeviceOperation::opWrite);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].kind, FindingKind::kRefuse);
  EXPECT_EQ(findings[0].cli_override, "");
  // Sent anyway, the chip keeps SPIEN programmed, and the read-back says that the write did not take.
  const auto error = avr.Run(DeviceOperation::opWrite);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "HFUSE reads D9 after writing F9: the chip did not take the fuses");
  EXPECT_EQ(avr.chip->Fuse(1), 0xD9);
}

TEST(AvrPageIcp, LockOutFusesAskAndAChipWithThemStopsAnswering) {
  struct Case {
    const char* device;
    const char* key;
  } cases[] = {{"ATmega328P_ICP", "RSTDISBL"},
               {"ATmega328P_ICP", "DWEN"},
               {"ATtiny85_ICP", "RSTDISBL"},
               {"ATtiny85_ICP", "DWEN"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.key);
    Page avr(Catalogue(), c.device);
    avr.Tick({"HIGHFUSE"});
    ChooseFuses(avr, {{c.key, "Programmed"}});
    const auto findings = avr.device->FindingsBefore(DeviceOperation::opWrite);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].kind, FindingKind::kAsk);
    EXPECT_EQ(findings[0].cli_override, "--force-fuses");
    EXPECT_NE(findings[0].text.find(c.key), std::string::npos);
    // Forced: the write takes, and from the next reset the chip no longer enters programming; no verify
    // is attempted after it, and the user is told why.
    EXPECT_TRUE(avr.device->VerifyFollows(DeviceOperation::opWrite, true, true));
    ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
    EXPECT_FALSE(avr.device->CanVerifyAfterWrite());
    EXPECT_FALSE(avr.device->VerifyFollows(DeviceOperation::opWrite, true, true));
    EXPECT_NE(avr.device->OperationNote(DeviceOperation::opWrite).find("cannot be verified"),
              std::string::npos);
    const auto error = avr.Run(DeviceOperation::opRead);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind(kNotAnswerFromDevice, 0), 0u) << *error;
  }
}

TEST(AvrPageIcp, AClockSourceTheBoardMayLackIsAskedAbout) {
  Page avr(Catalogue(), "ATmega328P_ICP");
  avr.Tick({"LOWFUSE"});
  const char* crystal = "1111 Low power crystal oscillator, 8 to 16 MHz";
  auto clock_findings = [&] {
    std::vector<std::string> texts;
    for (const OperationFinding& f : avr.device->FindingsBefore(DeviceOperation::opWrite))
      if (f.rule == "fuse-clock") texts.push_back(f.text);
    return texts;
  };
  ChooseFuses(avr, {{"CKSEL", crystal}});
  ASSERT_EQ(clock_findings().size(), 1u);
  EXPECT_EQ(clock_findings()[0].rfind("The chip's clock source is not known", 0), 0u) << clock_findings()[0];
  // Once the chip's byte is known, only a change to a source on the board asks.
  ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
  ChooseFuses(avr, {{"CKSEL", crystal}});
  ASSERT_EQ(clock_findings().size(), 1u);
  EXPECT_NE(clock_findings()[0].find("0010 Calibrated internal RC oscillator 8 MHz"), std::string::npos);
  ChooseFuses(avr, {{"CKSEL", "0011 Internal 128 kHz RC oscillator"}});
  EXPECT_TRUE(clock_findings().empty());

  // The chip's byte changed since it was read: the routine asks again, by what the chip has now.
  ChooseFuses(avr, {{"CKSEL", crystal}});
  avr.chip->SetFuse(0, 0x60);
  std::vector<std::string> asked;
  bool answer = false;
  avr.device->SetFindingResolver([&](const OperationFinding& f) {
    asked.push_back(f.text);
    return answer;
  });
  ASSERT_TRUE(avr.Run(DeviceOperation::opWrite));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("0000 External clock"), std::string::npos) << asked[0];
  EXPECT_EQ(avr.chip->Fuse(0), 0x60);
  answer = true;
  ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->Fuse(0), 0x6F);
}

TEST(AvrPageIcp, WriteAndEraseStopOnAnotherChipsSignature) {
  Page avr(Catalogue(), "ATmega328P_ICP");
  avr.chip->SetSignature({0x1E, 0x93, 0x0B});
  avr.chip->SetFlashWord(0, 0x1234);
  std::vector<std::string> texts;
  avr.device->SetFindingResolver([&](const OperationFinding& f) {
    texts.push_back(f.text);
    return false;
  });
  avr.Tick({"CODE"});
  EXPECT_TRUE(avr.Run(DeviceOperation::opWrite));
  EXPECT_TRUE(avr.Run(DeviceOperation::opErase));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("1E930B"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("1E950F"), std::string::npos) << texts[0];
  EXPECT_EQ(avr.chip->FlashWord(0), 0x1234);
  EXPECT_EQ(avr.chip->ChipErases(), 0u);
}

TEST(AvrPageIcp, EraseLeavesTheFusesAndSaysSo) {
  Page avr(Catalogue(), "ATtiny85_ICP");
  avr.chip->SetFuse(1, 0xD7);  // EESAVE programmed: the EEPROM stays too
  avr.chip->SetFlashWord(3, 0x0000);
  avr.chip->SetEepromByte(3, 0x12);
  ASSERT_EQ(avr.Run(DeviceOperation::opErase), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(3), 0xFFFF);
  EXPECT_EQ(avr.chip->EepromByte(3), 0x12);
  EXPECT_EQ(avr.chip->Fuse(1), 0xD7);
  EXPECT_NE(avr.device->OperationNote(DeviceOperation::opErase).find("never changes the fuses"),
            std::string::npos);
}

}  // namespace
}  // namespace zembrix

namespace zembrix {
namespace {

// The catalogue against the datasheets: sizes, pages, signature and the factory fuse and lock bytes, which
// the first choices must encode (unused bits 1) and which a Read of a new chip must decode to the first
// choices. The chip model's own part table is checked against the same rows.
struct CatalogueRow {
  const char* name;
  std::int32_t flash_words, page_words, eeprom_bytes, eeprom_page;
  const char* signature;
  int low, high, ext;  // -1: no such byte
  bool polls;
};
// Each row: the part's datasheet, "Memory Programming" (fuse and lock tables, page sizes, signature
// bytes, serial programming instruction set and its wait times).
constexpr CatalogueRow kCatalogueRows[] = {
    {"ATmega8", 4096, 32, 512, 0, "1E9307", 0xE1, 0xD9, -1, false},
    {"ATmega16", 8192, 64, 512, 0, "1E9403", 0xE1, 0x99, -1, false},
    {"ATmega32", 16384, 64, 1024, 0, "1E9502", 0xE1, 0x99, -1, false},
    {"ATmega48", 2048, 32, 256, 4, "1E9205", 0x62, 0xDF, 0xFF, true},
    {"ATmega88", 4096, 32, 512, 4, "1E930A", 0x62, 0xDF, 0xF9, true},
    {"ATmega168", 8192, 64, 512, 4, "1E9406", 0x62, 0xDF, 0xF9, true},
    {"ATmega328P", 16384, 64, 1024, 4, "1E950F", 0x62, 0xD9, 0xFF, true},
    {"ATmega644P", 32768, 128, 2048, 8, "1E960A", 0x62, 0x99, 0xFF, true},
    {"ATtiny13A", 512, 16, 64, 4, "1E9007", 0x6A, 0xFF, -1, true},
    {"ATtiny2313A", 1024, 16, 128, 4, "1E910A", 0x64, 0xDF, 0xFF, true},
    {"ATtiny25", 1024, 16, 128, 4, "1E9108", 0x62, 0xDF, 0xFF, true},
    {"ATtiny45", 2048, 32, 256, 4, "1E9206", 0x62, 0xDF, 0xFF, true},
    {"ATtiny85", 4096, 32, 512, 4, "1E930B", 0x62, 0xDF, 0xFF, true},
    {"ATtiny44", 2048, 32, 256, 4, "1E9207", 0x62, 0xDF, 0xFF, true},
    {"ATtiny84", 4096, 32, 512, 4, "1E930C", 0x62, 0xDF, 0xFF, true},
};

TEST(AvrPageCatalogue, EveryDeviceIsDatasheetTrue) {
  for (const CatalogueRow& row : kCatalogueRows) {
    const std::string name = std::string(row.name) + "_ICP";
    SCOPED_TRACE(name);
    Page avr(Catalogue(), name);
    ASSERT_NE(avr.device, nullptr);
    EXPECT_EQ(avr.device->ItemCaption, std::string(row.name) + " (in circuit)");
    const auto& part = avr.device->PartData();
    EXPECT_EQ(part.page_words, row.page_words);
    EXPECT_EQ(part.eeprom_page, row.eeprom_page);
    EXPECT_EQ(part.polls, row.polls);
    EXPECT_EQ(avr.device->State().Signature(), row.signature);
    EXPECT_EQ(avr.code.DataCount(), 2 * row.flash_words);
    EXPECT_EQ(avr.eeprom.DataCount(), row.eeprom_bytes);
    const auto model = FindAvrPagePart(row.name);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->page_words, row.page_words);
    char signature[8];
    std::snprintf(signature, sizeof signature, "%02X%02X%02X", model->signature[0], model->signature[1],
                  model->signature[2]);
    EXPECT_STREQ(signature, row.signature);
    const std::pair<const char*, int> bytes[] = {
        {"LOWFUSE", row.low}, {"HIGHFUSE", row.high}, {"EXTFUSE", row.ext}, {"LOCKBITS", 0xFF}};
    for (const auto& [type, expected] : bytes) {
      const bool has_area = std::any_of(avr.device->Areas().begin(), avr.device->Areas().end(),
                                        [&](const TAreaData& a) { return a.AreaType == type; });
      EXPECT_EQ(has_area, expected >= 0) << type;
      if (expected < 0) continue;
      // The first choices encode the factory byte, unused bits 1.
      const ValueAndMask vm = BuildValueAndMask(avr.device->Nodes(), type);
      EXPECT_EQ(((vm.value & vm.mask) | ~vm.mask) & 0xFF, expected) << type;
      // No choice matches every byte (it would win every decoding).
      for (const TNodeData& node : avr.device->Nodes()) {
        if (node.IsParameter() || avr.device->Nodes()[static_cast<std::size_t>(node.Parent)].Area != type)
          continue;
        EXPECT_NE(node.Pattern1.find_first_of("01"), std::string::npos) << node.Text;
      }
    }
    // A Read of a chip as shipped selects the first choice of every fuse and lock parameter.
    avr.Tick({"LOWFUSE", "HIGHFUSE", "EXTFUSE", "LOCKBITS"});
    ASSERT_EQ(avr.Run(DeviceOperation::opRead), std::nullopt);
    EXPECT_EQ(avr.chip->Fuse(0), row.low);
    EXPECT_EQ(avr.chip->Fuse(1), row.high);
    for (std::size_t i = 0; i < avr.device->Nodes().size(); ++i) {
      const TNodeData& node = avr.device->Nodes()[i];
      if (!node.IsParameter() || !(IsFuseAreaType(node.Area) || node.Area == "LOCKBITS")) continue;
      EXPECT_EQ(node.Selected, static_cast<std::int32_t>(i) + 1) << node.Key;
      EXPECT_EQ(node.Origin, ValueOrigin::voRead) << node.Key;
    }
  }
}

}  // namespace
}  // namespace zembrix
