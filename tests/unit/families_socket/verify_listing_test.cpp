// The verify listing: exact line formats, the per-area limit, and the cell comparison behind Verify and
// Blank check.
#include "devices/verify_listing.h"

#include <gtest/gtest.h>

#include <vector>

namespace zembrix {
namespace {

TEST(VerifyListingLines, FormatsAreExact) {
  EXPECT_EQ(AreaDifferenceLine("Program", 14, 0x12, 0x3FFF, 0x2834),
            "Program   Addres: 0012  Source: 3FFF <> Chip: 2834");
  EXPECT_EQ(AreaDifferenceLine("EEPROM", 8, 0x3F, 0xFF, 0x0a),
            "EEPROM   Addres: 003F  Source: FF <> Chip: 0A");
  EXPECT_EQ(ValueDifferenceLine("CONFIG", 0x3FF1, 0x3F71), "CONFIG   Source: 3FF1 <> Chip: 3F71");
  EXPECT_EQ(ValueDifferenceLine("LOCKBITS", 0xC0, 0x00), "LOCKBITS   Source: 00C0 <> Chip: 0000");
  EXPECT_EQ(IdDifferenceLine("12AB", "FFFF"), "ID       Source: 12AB <> Chip: FFFF");
}

TEST(VerifyListingLines, ByteFormKeepsItsColumnsForValuesAboveAByte) {
  // A byte-form line never grows: values are shown masked to their two digits.
  EXPECT_EQ(AreaDifferenceLine("E", 8, 0x1FFFF, 0x1AB, 0x2CD), "E   Addres: FFFF  Source: AB <> Chip: CD");
}

TEST(VerifyListingLimit, TenLinesThenOneLimitLinePerArea) {
  struct Case {
    int differences;
    std::size_t lines;
    bool limit_line;
  };
  for (const Case c :
       {Case{0, 0, false}, Case{1, 1, false}, Case{10, 10, false}, Case{11, 11, true}, Case{500, 11, true}}) {
    std::vector<std::string> listing;
    AreaDifferences area(listing, "FLASH", 16);
    for (int i = 0; i < c.differences; ++i) area.Add(static_cast<std::uint32_t>(i), 0xFFFF, 0);
    EXPECT_EQ(listing.size(), c.lines) << c.differences;
    EXPECT_EQ(!listing.empty() && listing.back() == kMoreErrorsLine, c.limit_line) << c.differences;
    EXPECT_EQ(area.Count(), c.differences);
  }
}

TEST(VerifyListingLimit, EachAreaCountsForItself) {
  std::vector<std::string> listing;
  for (const char* caption : {"FLASH", "EEPROM"}) {
    AreaDifferences area(listing, caption, 8);
    for (int i = 0; i < 12; ++i) area.Add(static_cast<std::uint32_t>(i), 1, 2);
  }
  ASSERT_EQ(listing.size(), 22u);
  EXPECT_EQ(listing[9], "FLASH   Addres: 0009  Source: 01 <> Chip: 02");
  EXPECT_EQ(listing[10], kMoreErrorsLine);
  EXPECT_EQ(listing[11], "EEPROM   Addres: 0000  Source: 01 <> Chip: 02");
  EXPECT_EQ(listing[21], kMoreErrorsLine);
}

TEST(CompareAreaCells, WordCellsAreComparedHighByteFirstUnderTheWidthMask) {
  // Three 14-bit words: equal, equal once masked (FFFF against 3FFF), different.
  const std::vector<std::uint8_t> image = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x01};
  const std::vector<std::uint8_t> chip = {0x12, 0x34, 0x3F, 0xFF, 0x28, 0x34};
  std::vector<std::string> listing;
  EXPECT_EQ(CompareAreaCells(listing, "FLASH", 14, image, 0x3FFF, chip, 0x3FFF), 1);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0], "FLASH   Addres: 0002  Source: 0001 <> Chip: 2834");
}

TEST(CompareAreaCells, ImageShorterThanTheAreaComparesAsItsFillPattern) {
  const std::vector<std::uint8_t> image = {0xAA};
  const std::vector<std::uint8_t> chip = {0xAA, 0xFF, 0x00};
  std::vector<std::string> listing;
  EXPECT_EQ(CompareAreaCells(listing, "EPROM", 8, image, 0xFFFF, chip, 0xFF), 1);
  EXPECT_EQ(listing.at(0), "EPROM   Addres: 0002  Source: FF <> Chip: 00");
}

TEST(CompareAreaWithErased, ListsEveryCellThatIsNotErased) {
  std::vector<std::uint8_t> chip(2 * 40, 0x3F);
  for (std::size_t i = 1; i < chip.size(); i += 2) chip[i] = 0xFF;  // 40 erased words 3FFF
  std::vector<std::string> listing;
  EXPECT_EQ(CompareAreaWithErased(listing, "FLASH", 14, chip, 0x3FFF, 0x3FFF), 0);
  EXPECT_TRUE(listing.empty());
  chip[2 * 7] = 0x00;
  EXPECT_EQ(CompareAreaWithErased(listing, "FLASH", 14, chip, 0x3FFF, 0x3FFF), 1);
  EXPECT_EQ(listing.at(0), "FLASH   Addres: 0007  Source: 3FFF <> Chip: 00FF");
}

}  // namespace
}  // namespace zembrix
