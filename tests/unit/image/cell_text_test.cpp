// Cell texts: rendering in every view mode and size, header labels, and the in-place edit's parsing,
// errors and write-through into the image.
#include "image/cell_text.h"

#include <gtest/gtest.h>

#include <string>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

using enum TViewMode;
constexpr DataSize kByte = DataSize::dsByte;
constexpr DataSize kWord = DataSize::dsWord;

TEST(FormatCell, EveryModeAndSize) {
  const struct {
    std::uint16_t value;
    TViewMode mode;
    DataSize size;
    std::string text;
  } cases[] = {
      {5, vmHEX, kByte, "05"},
      {5, vmBIN, kByte, "00000101"},
      {5, vmDEC, kByte, "005"},
      {5, vmASCII, kByte, std::string(1, '\x05')},
      {0xA5, vmBIN, kByte, "10100101"},
      {0xFF, vmDEC, kByte, "255"},
      {0x3FFF, vmHEX, kWord, "3FFF"},
      {0x3FFF, vmBIN, kWord, "0011111111111111"},
      {0x3FFF, vmDEC, kWord, "16383"},
      {0x00AB, vmHEX, kWord, "00AB"},
      {7, vmDEC, kWord, "00007"},
      {0x4142, vmASCII, kWord, "AB"},  // high byte first
      {0x0041, vmASCII, kWord, std::string("\0A", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatCell(c.value, c.mode, c.size), c.text)
        << c.value << " mode " << static_cast<int>(c.mode) << " word " << (c.size == kWord);
  }
}

TEST(FormatCell, ReadsTheImageCellHighByteFirst) {
  MemoryImage image;
  image.SetDataSize(kWord);
  image.SetByte(32, 0x12);
  image.SetByte(33, 0x34);
  EXPECT_EQ(FormatCell(image, 16, vmHEX), "1234");
}

TEST(HeaderTexts, ColumnsAndRowAddressesCountCells) {
  MemoryImage image;
  const GridLayout layout(16);
  EXPECT_EQ(ColumnHeaderText(1), "00");
  EXPECT_EQ(ColumnHeaderText(16), "0F");
  EXPECT_EQ(RowAddressText(image, layout, 1), "000000");
  EXPECT_EQ(RowAddressText(image, layout, 2), "000010");
  image.SetDataSize(kWord);  // 16 columns of words still step by 16 addresses, not 32
  EXPECT_EQ(RowAddressText(image, layout, 3), "000020");
  image.SetBegAddr(0x2100);
  EXPECT_EQ(RowAddressText(image, layout, 3), "002120");
  image.SetBegAddr(0x1000000);
  EXPECT_EQ(RowAddressText(image, layout, 1), "1000000");
}

TEST(ParseCellEdit, AcceptedTexts) {
  const struct {
    const char* text;
    TViewMode mode;
    DataSize size;
    std::uint16_t value;
  } cases[] = {
      {"ff", vmHEX, kByte, 0xFF},      {"0000000A", vmHEX, kByte, 0x0A},
      {"1x1", vmBIN, kByte, 3},        {"11111111", vmBIN, kByte, 0xFF},
      {"255", vmDEC, kByte, 255},      {" +12", vmDEC, kByte, 12},
      {"Q", vmASCII, kByte, 'Q'},      {"QR", vmASCII, kByte, 'Q'},
      {"12345", vmHEX, kWord, 0x2345}, {"FFFF", vmHEX, kWord, 0xFFFF},
      {"-1", vmDEC, kWord, 0x00FF},    {"-300", vmDEC, kWord, 0xFFD4},
      {"70000", vmDEC, kWord, 0x1170}, {"10000000000000000", vmBIN, kWord, 0x0000},
      {"1a0b1", vmBIN, kWord, 5},      {"A", vmASCII, kWord, 0x4120},
      {"AB", vmASCII, kWord, 0x4142},  {"ABC", vmASCII, kWord, 0x4142},
      {"\xE9", vmASCII, kByte, 0xE9},  // codes above 127 are bytes, not negative chars
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCellEdit(c.text, c.mode, c.size), c.value) << c.text;
  }
  EXPECT_EQ(ParseCellEdit("", vmHEX, kByte), std::nullopt);
}

TEST(ParseCellEdit, RefusedTextsCarryTheUsersMessage) {
  const struct {
    const char* text;
    TViewMode mode;
    DataSize size;
    const char* message;
  } cases[] = {
      {"G", vmHEX, kByte, "'$G' is not a valid integer value"},
      {"-1", vmHEX, kWord, "'$-1' is not a valid integer value"},
      {"1G", vmDEC, kWord, "'1G' is not a valid integer value"},
      {"100", vmHEX, kByte, "Range check error"},
      {"256", vmDEC, kByte, "Range check error"},
      {"-1", vmDEC, kByte, "Range check error"},
      {"FFFFFFFF", vmHEX, kByte, "Range check error"},
      {"111111111", vmBIN, kByte, "Range check error"},
      // 33 digits would wrap a 32-bit accumulator back to 0; the value is still far too large.
      {"100000000000000000000000000000000", vmBIN, kByte, "Range check error"},
  };
  for (const auto& c : cases) {
    try {
      ParseCellEdit(c.text, c.mode, c.size);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST(SetEditText, FollowsTheTypingKeystrokeByKeystroke) {
  MemoryImage image;
  EXPECT_TRUE(SetEditText(image, 1, "1", vmHEX));
  EXPECT_EQ(image.GetByte(1), 0x01);
  EXPECT_TRUE(SetEditText(image, 1, "12", vmHEX));
  EXPECT_EQ(image.GetByte(1), 0x12);
  EXPECT_THROW(SetEditText(image, 1, "12G", vmHEX), EConvertError);
  EXPECT_EQ(image.GetByte(1), 0x12);
  EXPECT_THROW(SetEditText(image, 1, "123", vmHEX), ERangeError);
  EXPECT_EQ(image.GetByte(1), 0x12);
  EXPECT_FALSE(SetEditText(image, 1, "", vmHEX));  // an emptied editor changes nothing
  EXPECT_EQ(image.GetByte(1), 0x12);
}

TEST(SetEditText, WordCellsAndCellsPastTheEnd) {
  MemoryImage image;
  image.SetDataCount(7);  // four word cells, the last one's low byte past the end
  image.SetDataSize(kWord);
  SetEditText(image, 1, "-300", vmDEC);
  EXPECT_EQ(image.GetByte(2), 0xFF);
  EXPECT_EQ(image.GetByte(3), 0xD4);
  SetEditText(image, 3, "1234", vmHEX);
  EXPECT_EQ(image.GetByte(6), 0x12);
  EXPECT_EQ(image.DataCount(), 7);
  const std::vector<std::uint8_t> before = image.Bytes();
  EXPECT_TRUE(SetEditText(image, 4, "5555", vmHEX));  // wholly past the end: accepted, no effect
  EXPECT_EQ(image.Bytes(), before);
}

TEST(SetEditText, AsciiWordRoundTripKeepsTheBytes) {
  MemoryImage image;
  image.SetDataSize(kWord);
  image.SetByte(0, 'x');
  image.SetByte(1, 'y');
  // Confirming the editor's initial text unchanged must not exchange the two bytes.
  SetEditText(image, 0, FormatCell(image, 0, vmASCII), vmASCII);
  EXPECT_EQ(image.GetByte(0), 'x');
  EXPECT_EQ(image.GetByte(1), 'y');
}

// Every view codec: each value's text has the codec's width, so the grid never cuts one, and typing a
// cell's own text back gives its value.
TEST(ViewCodecs, EveryTextHasTheCodecsWidthAndTypesBackToItsValue) {
  for (const ViewCodec& codec : ViewCodecs()) {
    for (const DataSize size : {DataSize::dsByte, DataSize::dsWord}) {
      const bool word = size == DataSize::dsWord;
      for (std::uint32_t value = 0; value <= (word ? 0xFFFFu : 0xFFu); ++value) {
        const auto cell = static_cast<std::uint16_t>(value);
        const std::string text = FormatCell(cell, codec.mode, size);
        ASSERT_EQ(static_cast<int>(text.size()), word ? codec.word_chars : codec.byte_chars) << codec.caption;
        ASSERT_EQ(ParseCellEdit(text, codec.mode, size), cell) << codec.caption << ' ' << value;
      }
    }
  }
}

}  // namespace
}  // namespace zembrix
