// Byte-sequence and text search, the refusal of values too wide for a cell, and the valid range named
// when an address lies outside the image.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "image/goto_search.h"

namespace zembrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

MemoryImage ImageOf(Bytes bytes, DataSize size) {
  MemoryImage image;
  image.SetStore(std::move(bytes));
  image.SetDataSize(size);
  return image;
}

TEST(ParseByteSequence, HexBytesSeparatedByBlanks) {
  const struct {
    const char* text;
    Bytes bytes;
  } accepted[] = {
      {"12 34 56", {0x12, 0x34, 0x56}},
      {"  a 0B\tff ", {0x0A, 0x0B, 0xFF}},
      {"123456", {0x12, 0x34, 0x56}},
      {"00", {0x00}},
  };
  for (const auto& c : accepted) EXPECT_EQ(ParseByteSequence(c.text), c.bytes) << c.text;

  for (const char* refused : {"", "   ", "123", "12 G4", "0x12", "12,34", "-1"}) {
    EXPECT_THROW(ParseByteSequence(refused), std::invalid_argument) << refused;
  }
  try {
    ParseByteSequence("12 345");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "'345' is not a byte.\nWrite the bytes as hexadecimal pairs, for example 12 34 56.");
  }
}

TEST(TextSearchBytes, OneByteACharacterAsTheAsciiViewShowsThem) {
  EXPECT_EQ(TextSearchBytes("Ab 1"), (Bytes{'A', 'b', ' ', '1'}));
  EXPECT_EQ(TextSearchBytes("\xC3\xA9\xC2\xB5"), (Bytes{0xE9, 0xB5}));  // é µ, Latin-1 codes
  EXPECT_THROW(TextSearchBytes(""), std::invalid_argument);
  EXPECT_THROW(TextSearchBytes("\xE2\x82\xAC"), std::invalid_argument);  // € has no single-byte code
  EXPECT_THROW(TextSearchBytes("\xC3"), std::invalid_argument);          // cut in the middle
}

TEST(FindBytes, FirstMatchFromTheStartCellCoveringItsCells) {
  // 8-bit:  00 12 34 12 34 56 12
  const MemoryImage bytes = ImageOf({0x00, 0x12, 0x34, 0x12, 0x34, 0x56, 0x12}, DataSize::dsByte);
  // 16-bit: cells 0012 3412 3456 12.. (the odd byte at the end is searched too)
  const MemoryImage words = ImageOf({0x00, 0x12, 0x34, 0x12, 0x34, 0x56, 0x12}, DataSize::dsWord);
  const MemoryImage text = ImageOf({'x', 'H', 'e', 'L', 'l', 'o', 'h', 'e', 'l', 'l', 'o'}, DataSize::dsByte);
  const struct {
    const MemoryImage& image;
    Bytes pattern;
    std::int64_t from_cell;
    bool ignore_case;
    std::optional<SearchMatch> found;
  } cases[] = {
      {bytes, {0x12, 0x34}, 0, false, SearchMatch{1, 2}},
      {bytes, {0x12, 0x34}, 2, false, SearchMatch{3, 4}},  // "Find next" after the first match
      {bytes, {0x12, 0x34, 0x56}, 0, false, SearchMatch{3, 5}},
      {bytes, {0x12, 0x34}, 4, false, std::nullopt},  // never wraps round
      {bytes, {0x56, 0x12}, 0, false, SearchMatch{5, 6}},
      {bytes, {0x56, 0x12, 0x00}, 0, false, std::nullopt},  // nothing past the end
      {bytes, {0x12}, 7, false, std::nullopt},
      {words, {0x12, 0x34}, 0, false, SearchMatch{0, 1}},  // straddles two cells
      {words, {0x34, 0x12}, 1, false, SearchMatch{1, 1}},
      {words, {0x12, 0x34}, 1, false, SearchMatch{1, 2}},
      {words, {0x56, 0x12}, 0, false, SearchMatch{2, 3}},
      {words, {0x12}, 2, false, SearchMatch{3, 3}},
      {text, {'h', 'e', 'l', 'l', 'o'}, 0, false, SearchMatch{6, 10}},
      {text, {'h', 'e', 'l', 'l', 'o'}, 0, true, SearchMatch{1, 5}},
      {text, {'H', 'E', 'L', 'L', 'O'}, 2, true, SearchMatch{6, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindBytes(c.image, c.pattern, c.from_cell, c.ignore_case), c.found)
        << "from " << c.from_cell << " pattern of " << c.pattern.size();
  }
}

TEST(FindBytes, IgnoringCaseFoldsOnlyAsciiLetters) {
  // '@' (0x40) and '`' (0x60) differ by the case bit but are no letters; neither are 0xC9 and 0xE9.
  const MemoryImage image = ImageOf({'`', 0xE9, '@', 0xC9}, DataSize::dsByte);
  EXPECT_EQ(FindBytes(image, Bytes{'@'}, 0, true), (SearchMatch{2, 2}));
  EXPECT_EQ(FindBytes(image, Bytes{0xC9}, 0, true), (SearchMatch{3, 3}));
}

TEST(FindBytes, LongImageFindsAMatchFarFromTheStart) {
  Bytes store(1 << 20, 0xFF);
  const Bytes pattern = {0xDE, 0xAD, 0xBE, 0xEF};
  std::copy(pattern.begin(), pattern.end(), store.begin() + 999'999);
  store[500'000] = 0xDE;  // a partial match before it
  store[500'001] = 0xAD;
  const MemoryImage image = ImageOf(store, DataSize::dsWord);
  EXPECT_EQ(FindBytes(image, pattern, 0), (SearchMatch{499'999, 500'001}));
}

TEST(SearchValueRefusal, ValuesWiderThanTheCellAreRefusedNamingTheRange) {
  const MemoryImage bytes = ImageOf({0}, DataSize::dsByte);
  const MemoryImage words = ImageOf({0, 0}, DataSize::dsWord);
  EXPECT_EQ(SearchValueRefusal(bytes, 0), std::nullopt);
  EXPECT_EQ(SearchValueRefusal(bytes, 0xFF), std::nullopt);
  EXPECT_EQ(SearchValueRefusal(words, 0xFFFF), std::nullopt);
  EXPECT_EQ(SearchValueRefusal(bytes, 0x1FF),
            "The value 0x1FF does not fit a cell of 8 bits.\nAllowed values are 0x00\u20130xFF.");
  EXPECT_EQ(SearchValueRefusal(words, 0x10000),
            "The value 0x10000 does not fit a cell of 16 bits.\nAllowed values are 0x0000\u20130xFFFF.");
  EXPECT_NE(SearchValueRefusal(bytes, -1), std::nullopt);
  EXPECT_NE(SearchValueRefusal(words, 2147483647), std::nullopt);
}

TEST(AddressOutOfRangeMessage, NamesTheImagesAddresses) {
  MemoryImage image;
  image.SetDataCount(0x2000);
  EXPECT_EQ(AddressOutOfRangeMessage(image),
            "Address out of range\nThe addresses of this image are 0x0000\u20130x1FFF.");
  image.SetDataSize(DataSize::dsWord);
  image.SetDataCount(7);  // four cells, the last one half
  image.SetBegAddr(0x12345);
  EXPECT_EQ(AddressOutOfRangeMessage(image),
            "Address out of range\nThe addresses of this image are 0x12345\u20130x12348.");
}

}  // namespace
}  // namespace zembrix
