// The block-read reply parsers, line by line as the programmer sends them.
#include <gtest/gtest.h>

#include "devices/errors.h"
#include "devices/reply_line_numbers.h"
#include "devices/reply_parser.h"

namespace zembrix {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(ParseReplyToImage, DataLines) {
  struct Case {
    const char* reply;
    int digits;
    std::vector<std::uint8_t> store;  // after parsing into 4 bytes of 0xEE
    std::int64_t position;
    const char* line_left;
    bool more;
  } cases[] = {
      {"0000=0A0b\r\n", 2, {0x0A, 0x0B, 0xEE, 0xEE}, 2, "", true},
      {"0000=0A0b\r\n", 4, {0x0B, 0xEE, 0xEE, 0xEE}, 1, "", true},
      {"0000=3FFF\r\n", 4, {0xFF, 0xEE, 0xEE, 0xEE}, 1, "", true},
      // The last digit directly before LF: stored, but neither position nor line move on.
      {"0000=0A0B\n", 2, {0x0A, 0x0B, 0xEE, 0xEE}, 0, "0000=0A0B\n", true},
      {"=12 34\r\n", 2, {0x12, 0xEE, 0xEE, 0xEE}, 1, "", true},            // a space ends the values
      {"=1234=56\r\n", 2, {0x12, 0x34, 0xEE, 0xEE}, 2, "", true},          // so does a second "="
      {"=123\r\n", 2, {0x12, 0xEE, 0xEE, 0xEE}, 1, "", true},              // a partial group is dropped
      {"\r\n0000=01\r\n", 2, {0x01, 0xEE, 0xEE, 0xEE}, 1, "", true},       // a bare LF waits in the line
      {"=01\r\n=02\r\n>abc", 2, {0x01, 0x02, 0xEE, 0xEE}, 2, ">", false},  // ">" ends; the rest ignored
      {"=\r\n", 2, {0xEE, 0xEE, 0xEE, 0xEE}, 0, "=\r\n", true},            // "=" too late in the line
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> store(4, 0xEE);
    std::string line;
    std::int64_t position = 0;
    EXPECT_EQ(ParseReplyToImage(line, Bytes(c.reply), c.digits, position, store), c.more) << c.reply;
    EXPECT_EQ(store, c.store) << c.reply;
    EXPECT_EQ(position, c.position) << c.reply;
    EXPECT_EQ(line, c.line_left) << c.reply;
  }
}

TEST(ParseReplyToImage, LinesSplitAcrossChunks) {
  std::vector<std::uint8_t> store(4, 0);
  std::string line;
  std::int64_t position = 0;
  EXPECT_TRUE(ParseReplyToImage(line, Bytes("0000=01"), 2, position, store));
  EXPECT_TRUE(ParseReplyToImage(line, Bytes("02\r"), 2, position, store));
  EXPECT_TRUE(ParseReplyToImage(line, Bytes("\n0002=0304\r\n"), 2, position, store));
  EXPECT_FALSE(ParseReplyToImage(line, Bytes(">"), 2, position, store));
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Values beyond the store end the read with an error; nothing outside the store is written.
TEST(ParseReplyToImage, ValuesPastTheStoreAreAnError) {
  std::vector<std::uint8_t> store(2, 0);
  store.reserve(16);
  std::string line;
  std::int64_t position = 0;
  EXPECT_THROW(ParseReplyToImage(line, Bytes("=010203\r\n>"), 2, position, store), EDeviceError);
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2}));
}

TEST(ParseReplyToBuffer, IndexesPastTheHighestAreARangeError) {
  std::vector<std::uint8_t> buffer(8, 0);
  std::string line;
  std::int64_t position = 0;
  EXPECT_TRUE(ParseReplyToBuffer(line, Bytes("=3FF13FF2\r\n"), 4, position, buffer, 1));
  EXPECT_EQ(buffer[0], 0xF1);
  EXPECT_EQ(buffer[1], 0xF2);
  EXPECT_THROW(ParseReplyToBuffer(line, Bytes("=0001\r\n"), 4, position, buffer, 1), ERangeError);
  EXPECT_EQ(buffer[2], 0);
}

}  // namespace
}  // namespace zembrix

namespace zembrix {
namespace {

// Whatever unit a board counts its lines in, only a line whose number repeats or skips is refused; texts
// that are not numbers, or numbers that never advance, are the board's own business.
TEST(ReplyLineNumbers, ARepeatedOrSkippedNumberIsRefusedInAnyUnit) {
  struct Case {
    std::vector<const char*> texts;
    const char* refused;  // the second line of the refusal, or nullptr
  } cases[] = {
      {{"\r\n0000", "0010", "0020", "0030"}, nullptr},  // bytes, after the echo's line end
      {{"0000", "0008", "0010"}, nullptr},              // words
      {{"1", "2", "3", "4"}, nullptr},                  // lines
      {{" 00a0 ", "00b0", "00c0"}, nullptr},            // blanks around a lower-case number
      {{"0005", "0010", "0020", "0030"}, nullptr},      // a first line that ends at an alignment
      {{"Data", "Data", "Data"}, nullptr},              // not numbers
      {{"0000", "Line", "0020"}, nullptr},              // not all numbers
      {{"0000", "0000", "0000"}, nullptr},              // numbers that do not advance
      {{"0000", "0020", "0030", "0030", "0040"},
       "The programmer sent the data line 0020= where 0010= was due: a line of its reply was lost or "
       "repeated."},
      {{"0000", "0010", "0010", "0030", "0040"},
       "The programmer sent the data line 0010= where 0020= was due: a line of its reply was lost or "
       "repeated."},
      {{"00e0", "00f0", "0110"},
       "The programmer sent the data line 0110= where 0100= was due: a line of its reply was lost or "
       "repeated."},
      {{"1", "2", "2", "4", "5"},
       "The programmer sent the data line 2= where 3= was due: a line of its reply was lost or repeated."},
  };
  for (const Case& c : cases) {
    ReplyLineNumbers numbers;
    for (const char* text : c.texts) numbers.Add(text, true);
    SCOPED_TRACE(c.texts[1]);
    if (c.refused == nullptr) {
      EXPECT_NO_THROW(numbers.Check());
      continue;
    }
    try {
      numbers.Check();
      ADD_FAILURE() << "not refused";
    } catch (const EDeviceError& e) {
      EXPECT_EQ(e.what(), std::string(kNotValidAnswer) + "\n" + c.refused);
    }
  }
}

// The parser tells the numbers each line's text, and counts as well-formed only values that end at CR LF.
TEST(ReplyLineNumbers, TheParserPassesEveryValueLine) {
  std::vector<std::uint8_t> store(64);
  std::string line;
  std::int64_t position = 0;
  ReplyLineNumbers numbers;
  ParseReplyCounted(line, Bytes("R 0000 001F\r\r\n0000=0102\r\n0010=03 x\r\n0010=0405\r\n"), 2, position,
                    store, &numbers);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(numbers.WellFormedLines(), 2);
  EXPECT_THROW(numbers.Check(), EDeviceError);
}

TEST(CheckReplyGoesOn, SurplusValuesAndEndlessLinesEndTheReply) {
  EXPECT_NO_THROW(CheckReplyGoesOn("0000=01", 16, 16));
  EXPECT_THROW(CheckReplyGoesOn("", 16, 17), EDeviceError);
  EXPECT_THROW(CheckReplyGoesOn(std::string(kLongestReplyLine + 1, 'x'), 16, 0), EDeviceError);
}

}  // namespace
}  // namespace zembrix
