// The eight operations on one cell, and the three walkers choosing which cells of an image they change.
#include "image/edit_operations.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

using enum EditOperation;
constexpr DataSize kByte = DataSize::dsByte;
constexpr DataSize kWord = DataSize::dsWord;

TEST(ApplyOperation, EveryOperationWrapsUnsigned) {
  const struct {
    EditOperation op;
    std::uint16_t cell, constant;
    DataSize size;
    std::uint16_t result;
  } cases[] = {
      {Fill, 0x12, 0x1FF, kByte, 0xFF},      {Add, 0x01, 0x1FF, kByte, 0x00},
      {And, 0xF0, 0x3C, kByte, 0x30},        {Or, 0xF0, 0x3C, kByte, 0xFC},
      {Xor, 0xF0, 0x3C, kByte, 0xCC},        {Sub, 0x00, 0x01, kByte, 0xFF},
      {Mul, 0x10, 0x11, kByte, 0x10},        {Div, 0xFF, 0x10, kByte, 0x0F},
      {Div, 0x80, 0x100, kByte, 0x80},  // low byte of the constant is 0: nothing
      {Fill, 0x1234, 0xBEEF, kWord, 0xBEEF}, {Mul, 0xFFFF, 0xFFFF, kWord, 0x0001},
      {Add, 0xFFFF, 0xFFFF, kWord, 0xFFFE},  {Sub, 0x0000, 0x0001, kWord, 0xFFFF},
      {Div, 0x1234, 0x0100, kWord, 0x0012},  {Div, 0x1234, 0x0000, kWord, 0x1234},
      {Xor, 0x1234, 0xFFFF, kWord, 0xEDCB},  {And, 0x1234, 0x0FF0, kWord, 0x0230},
      {Or, 0x1234, 0x8001, kWord, 0x9235},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyOperation(c.op, c.cell, c.constant, c.size), c.result)
        << "op " << static_cast<int>(c.op) << " cell " << c.cell << " constant " << c.constant;
  }
}

TEST(ApplyOperation, DivIsExactForEveryCellValue) {
  for (std::uint16_t divisor : {1, 2, 3, 7, 10, 255, 256, 257, 1000, 0x7FFF, 0xFFFE, 0xFFFF}) {
    for (unsigned cell = 0; cell <= 0xFFFF; ++cell) {
      ASSERT_EQ(ApplyOperation(Div, static_cast<std::uint16_t>(cell), divisor, kWord), cell / divisor)
          << cell << " / " << divisor;
    }
  }
}

TEST(EditTagsAndConstant, OutsideTheirRangesAreRefused) {
  EXPECT_EQ(EditOperationFromTag(1), Fill);
  EXPECT_EQ(EditOperationFromTag(8), Div);
  EXPECT_EQ(EditOperationFromTag(0), std::nullopt);
  EXPECT_EQ(EditOperationFromTag(9), std::nullopt);
  EXPECT_EQ(EditConstant(65535), 65535);
  EXPECT_THROW(EditConstant(65536), ERangeError);
  EXPECT_THROW(EditConstant(-1), ERangeError);
}

// An image whose byte i holds i (mod 256), so a changed byte is easy to spot.
MemoryImage Counting(std::int32_t count, DataSize size) {
  MemoryImage image;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  image.SetStore(std::move(bytes));
  image.SetDataSize(size);
  return image;
}

std::vector<int> ChangedBytes(const MemoryImage& image) {
  std::vector<int> changed;
  for (int i = 0; i < image.DataCount(); ++i) {
    if (image.GetByte(i) != static_cast<std::uint8_t>(i)) changed.push_back(i);
  }
  return changed;
}

TEST(ApplyToAll, TouchesEveryCellOnce) {
  MemoryImage bytes = Counting(256, kByte);
  EXPECT_TRUE(ApplyToAll(bytes, Add, 1));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes.GetByte(i), static_cast<std::uint8_t>(i + 1));

  MemoryImage words = Counting(256, kWord);
  ApplyToAll(words, Add, 0x0101);  // 128 cells, each a high-byte-first pair
  for (int n = 0; n < 128; ++n) {
    const int before = (2 * n) << 8 | (2 * n + 1);
    ASSERT_EQ(words.CellValue(n), (before + 0x0101) & 0xFFFF) << n;
  }
}

TEST(ApplyToAll, OddWordImageKeepsItsLengthAndTheHalfCell) {
  MemoryImage image = Counting(7, kWord);
  image.SetDefaultData(0x3FFF);
  ApplyToAll(image, Xor, 0xFFFF);
  EXPECT_EQ(image.DataCount(), 7);
  EXPECT_EQ(image.GetByte(5), 0xFA);
  EXPECT_EQ(image.GetByte(6), 0xF9);  // high byte of the last cell, whose low byte is past the end
}

TEST(ApplyToAll, DivByZeroChangesNothingAndLeavesTheImageClean) {
  for (DataSize size : {kByte, kWord}) {
    MemoryImage image = Counting(64, size);
    EXPECT_FALSE(ApplyToAll(image, Div, size == kByte ? 0x100 : 0));
    EXPECT_TRUE(ChangedBytes(image).empty());
  }
}

TEST(ApplyToRange, CellAddressesFromBegAddr) {
  MemoryImage words = Counting(256, kWord);
  ApplyToRange(words, Fill, 0xEEEE, 4, 5);
  EXPECT_EQ(ChangedBytes(words), (std::vector<int>{8, 9, 10, 11}));

  MemoryImage based = Counting(256, kByte);
  based.SetBegAddr(0x100);
  ApplyToRange(based, Fill, 0xEE, 0x102, 0x103);
  EXPECT_EQ(ChangedBytes(based), (std::vector<int>{2, 3}));

  MemoryImage clipped = Counting(16, kByte);
  clipped.SetBegAddr(0x100);
  ApplyToRange(clipped, Fill, 0xEE, 0xFE, 0x100);  // below BegAddr there are no cells
  ApplyToRange(clipped, Fill, 0xEE, 0x10F, 0x7FFFFFFF);
  EXPECT_EQ(ChangedBytes(clipped), (std::vector<int>{0, 15}));
  ApplyToRange(clipped, Fill, 0xEE, 5, 4);  // End below Begin: nothing
  EXPECT_EQ(ChangedBytes(clipped), (std::vector<int>{0, 15}));
}

TEST(ApplyToSelection, RectangleNotRunOfBytes) {
  MemoryImage image = Counting(256, kByte);
  ApplyToSelection(image, GridLayout(16), Fill, 0xEE, {.left = 2, .top = 1, .right = 3, .bottom = 2});
  EXPECT_EQ(ChangedBytes(image), (std::vector<int>{1, 2, 17, 18}));

  MemoryImage words = Counting(256, kWord);
  ApplyToSelection(words, GridLayout(16), Fill, 0xEEEE, {.left = 16, .top = 1, .right = 16, .bottom = 1});
  EXPECT_EQ(ChangedBytes(words), (std::vector<int>{30, 31}));
}

TEST(ApplyToSelection, CellsPastTheEndOfTheLastRowAreLeftAlone) {
  MemoryImage image = Counting(20, kByte);  // row 2 holds cells 16..19, then four past the end
  ApplyToSelection(image, GridLayout(16), Fill, 0xEE, {.left = 3, .top = 2, .right = 8, .bottom = 3});
  EXPECT_EQ(image.DataCount(), 20);
  EXPECT_EQ(ChangedBytes(image), (std::vector<int>{18, 19}));
}

}  // namespace
}  // namespace zembrix
