#include "image/memory_image.h"

#include "image/grid_layout.h"

#include <gtest/gtest.h>

namespace zembrix {
namespace {

TEST(MemoryImage, NewImageIs255BytesOfFFAndSixteenColumnsGiveSeventeenRows) {
  MemoryImage image;
  ASSERT_EQ(image.DataCount(), 255);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(image.GetByte(i), 0xFF);
  const GridLayout layout(16);
  EXPECT_EQ(layout.ColCount(), 17);
  EXPECT_EQ(layout.RowCount(image), 17);
}

TEST(MemoryImage, GrowthFillsByAbsoluteIndexParity) {
  MemoryImage image;
  image.SetDataCount(3);
  image.SetDefaultData(0x1234);
  image.SetDataCount(6);
  EXPECT_EQ(image.GetByte(3), 0x34);
  EXPECT_EQ(image.GetByte(4), 0x12);
  EXPECT_EQ(image.GetByte(5), 0x34);
  EXPECT_EQ(image.GetByte(0), 0xFF);  // kept
}

TEST(MemoryImage, WordAddressing) {
  MemoryImage image;
  const GridLayout layout(16);
  image.SetDataCount(256);
  image.SetDataSize(DataSize::dsWord);
  image.SetBegAddr(0x100);
  EXPECT_EQ(image.CellCount(), 128);
  EXPECT_EQ(layout.CellNumber({1, 2}), 16);
  EXPECT_EQ(layout.CellToIndex(image, {1, 2}), 32);
  EXPECT_EQ(layout.AddressOfCell(image, {1, 2}), 0x110);
  EXPECT_EQ(layout.CellOfAddress(image, 0x110), (GridCell{1, 2}));
  image.SetDataCount(7);
  EXPECT_EQ(image.CellCount(), 4);
  image.SetDefaultData(0x3F00);
  EXPECT_EQ(image.CellValue(3), 0xFF00);  // low byte past the end reads the odd-index fill byte
}

TEST(MemoryImage, ReadsPastTheEndGiveTheDefault) {
  MemoryImage image;
  image.SetDataCount(4);
  image.SetDefaultData(0x00AB);  // fits a byte: every read past the end is that byte
  EXPECT_EQ(image.GetByte(4), 0xAB);
  EXPECT_EQ(image.GetByte(5), 0xAB);
  image.SetDefaultData(0x3FFF);  // a word pattern: the byte growth would put at that index
  EXPECT_EQ(image.GetByte(4), 0x3F);
  EXPECT_EQ(image.GetByte(5), 0xFF);
}

TEST(MemoryImage, SettersThatMustNotTouchBytes) {
  MemoryImage image;
  image.SetByte(0, 0x11);
  image.SetDefaultData(0x0000);
  image.SetDataCount(255);
  EXPECT_EQ(image.GetByte(0), 0x11);
  EXPECT_EQ(image.GetByte(254), 0xFF);
  image.SetByte(255, 0x22);  // past the end: dropped
  EXPECT_EQ(image.DataCount(), 255);
  EXPECT_EQ(GridLayout(0).Columns(), 1);
}

TEST(MemoryImage, ZeroOrNegativeCountLeavesOneFillByte) {
  for (int count : {0, -5}) {
    MemoryImage image;
    image.SetByte(0, 0x00);
    image.SetDefaultData(0xA55A);
    image.SetDataCount(count);
    ASSERT_EQ(image.DataCount(), 1);
    EXPECT_EQ(image.GetByte(0), 0xA5);
  }
}

TEST(MemoryImage, TooLargeIsRefusedAndChangesNothing) {
  MemoryImage image;
  image.SetByte(3, 0x42);
  EXPECT_THROW(
      {
        try {
          image.SetDataCount(134'217'726);
        } catch (const EInvalidGridOperation& e) {
          EXPECT_STREQ(e.what(), "Grid Too Large");
          throw;
        }
      },
      EInvalidGridOperation);
  EXPECT_EQ(image.DataCount(), 255);
  EXPECT_EQ(image.GetByte(3), 0x42);
}

TEST(MemoryImage, SetStoreTakesOverTheBytes) {
  MemoryImage image;
  image.SetStore(std::vector<std::uint8_t>(1000, 0x5A));
  EXPECT_EQ(image.DataCount(), 1000);
  EXPECT_EQ(GridLayout(4).RowCount(image), 1 + 250);
  EXPECT_EQ(image.GetByte(999), 0x5A);
}

}  // namespace
}  // namespace zembrix
