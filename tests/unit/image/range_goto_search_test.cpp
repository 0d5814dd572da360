// Range fields, "Update grid range", go-to and search: the checks and the cells they lead to.
#include <gtest/gtest.h>

#include <vector>

#include "image/conversion_errors.h"
#include "image/goto_search.h"
#include "image/range_fields.h"

namespace zembrix {
namespace {

TEST(RangeFields, LeavingBeginOrEnd) {
  EXPECT_EQ(ExitBeginOrEnd(0x10, 0x0F, 1).warning, "Value Begin > End !");
  EXPECT_EQ(ExitBeginOrEnd(0, 0xFF, 256), RangeExitResult{});
  EXPECT_EQ(ExitBeginOrEnd(4, 5, 256).new_count, 2);
}

TEST(RangeFields, LeavingCount) {
  constexpr std::int32_t kEndMax = 16777215;
  EXPECT_EQ(ExitCount(0, 0, 0, kEndMax).warning, "Value out of range!");
  EXPECT_EQ(ExitCount(0xFFFFFF, 0xFFFFFF, 2, kEndMax).warning, "Value out of range!");
  EXPECT_EQ(ExitCount(0xFFFFFF, 0xFFFFFF, 1, kEndMax), RangeExitResult{});
  EXPECT_EQ(ExitCount(0x10, 0, 0x10, kEndMax).new_end, 0x1F);
}

TEST(ShowGridRange, CellAddressesOfTheImage) {
  MemoryImage image;
  image.SetDataCount(256);
  image.SetDataSize(DataSize::dsWord);
  EXPECT_EQ(ShowGridRange(image), (GridRange{0, 127}));
  image.SetBegAddr(0x2000);
  image.SetDataCount(7);
  EXPECT_EQ(ShowGridRange(image), (GridRange{0x2000, 0x2003}));
}

TEST(UpdateGridRange, SizesTheImageInCells) {
  MemoryImage image;
  image.SetDataCount(256);
  image.SetDataSize(DataSize::dsWord);
  const GridRange shown = ShowGridRange(image);
  const std::vector<std::uint8_t> before = image.Bytes();
  UpdateGridRange(image, shown.begin, shown.end);
  EXPECT_EQ(image.Bytes(), before);
  UpdateGridRange(image, 0, 0x3F);
  EXPECT_EQ(image.DataCount(), 128);
  UpdateGridRange(image, 0x100, 0x13F);
  EXPECT_EQ(image.DataCount(), 128);
  EXPECT_EQ(image.BegAddr(), 0x100u);
}

TEST(UpdateGridRange, RefusedRangesLeaveTheImageAsItWas) {
  const struct {
    std::int64_t begin, end;
    const char* message;
  } cases[] = {
      {0x10, 0x0F, "Value Begin > End !"},
      {-1, 0x0F, "Value out of range!"},
      {0, 134'217'725, "Grid Too Large"},
  };
  for (const auto& c : cases) {
    MemoryImage image;
    image.SetByte(0, 0x42);
    try {
      UpdateGridRange(image, c.begin, c.end);
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(image.DataCount(), 255);
    EXPECT_EQ(image.BegAddr(), 0u);
    EXPECT_EQ(image.GetByte(0), 0x42);
  }
}

TEST(GoToAddress, InsideAndOutsideTheImage) {
  MemoryImage bytes;
  bytes.SetDataCount(256);
  bytes.SetBegAddr(0x100);
  EXPECT_EQ(GoToAddress(bytes, 0x100), 0);
  EXPECT_EQ(GoToAddress(bytes, 0x1FF), 255);
  EXPECT_EQ(GoToAddress(bytes, 0x200), std::nullopt);
  EXPECT_EQ(GoToAddress(bytes, 0xFF), std::nullopt);

  MemoryImage words;
  words.SetDataCount(256);
  words.SetDataSize(DataSize::dsWord);
  EXPECT_EQ(GoToAddress(words, 0x7F), 127);
  EXPECT_EQ(GoToAddress(words, 0x80), std::nullopt);
}

MemoryImage ImageOf(std::vector<std::uint8_t> bytes, DataSize size) {
  MemoryImage image;
  image.SetStore(std::move(bytes));
  image.SetDataSize(size);
  return image;
}

TEST(Searching, ForwardOnlyFromTheGivenCell) {
  const MemoryImage image = ImageOf({1, 2, 1, 2}, DataSize::dsByte);
  EXPECT_EQ(Searching(image, 1, 0), 0);
  EXPECT_EQ(Searching(image, 1, 1), 2);
  EXPECT_EQ(Searching(image, 1, 3), std::nullopt);  // never wraps
  EXPECT_EQ(Searching(image, 0x102, 0), 1);         // low byte only
  EXPECT_EQ(Searching(image, 1, 100), std::nullopt);

  const MemoryImage ff = ImageOf({0, 0xFF}, DataSize::dsByte);
  EXPECT_EQ(Searching(ff, 0x1FF, 0), 1);

  std::vector<std::uint8_t> long_image(40, 0);
  long_image[33] = 7;
  EXPECT_EQ(Searching(ImageOf(long_image, DataSize::dsByte), 7, 0), 33);
}

TEST(Searching, WordCellsAreAlignedPairs) {
  const MemoryImage image = ImageOf({0x12, 0x34, 0x56, 0x78}, DataSize::dsWord);
  EXPECT_EQ(Searching(image, 0x3456, 0), std::nullopt);
  EXPECT_EQ(Searching(image, 0x5678, 0), 1);
  EXPECT_EQ(Searching(image, 0x15678, 0), 1);

  // The half cell at the end of an odd-length image is not searched, whatever the fill reads there.
  MemoryImage odd = ImageOf({0x12, 0x34, 0xAB}, DataSize::dsWord);
  odd.SetDefaultData(0x00CD);
  EXPECT_EQ(Searching(odd, 0xABCD, 0), std::nullopt);
}

TEST(Searching, LongWordImagesFindTheFirstAlignedMatchAfterTheStart) {
  // 1000 cells of 0xFFFF with the value 0x1234 at a few cells around the scan's block boundaries, and a
  // misaligned 12 34 (straddling two cells) before each of them that must not count.
  std::vector<std::uint8_t> bytes(2000, 0xFF);
  const std::vector<std::int64_t> cells_with_value = {255, 256, 600, 999};
  for (std::int64_t n : cells_with_value) {
    bytes[2 * n] = 0x12;
    bytes[2 * n + 1] = 0x34;
  }
  bytes[2 * 100 + 1] = 0x12;
  bytes[2 * 101] = 0x34;
  const MemoryImage image = ImageOf(bytes, DataSize::dsWord);
  const auto found = [&](std::int64_t from) -> std::int64_t {
    const auto cell = Searching(image, 0x1234, from);
    return cell ? *cell : -1;
  };
  EXPECT_EQ(found(0), 255);
  EXPECT_EQ(found(256), 256);
  EXPECT_EQ(found(257), 600);
  EXPECT_EQ(found(601), 999);
  EXPECT_EQ(found(1000), -1);
}

}  // namespace
}  // namespace zembrix
