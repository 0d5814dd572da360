// The block-read reply parsers, line by line as the programmer sends them.
#include <gtest/gtest.h>

#include "devices/errors.h"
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
