#include "files/hex_record.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "files/file_errors.h"

namespace zembrix {
namespace {

HexRecord Parse(std::string_view line) {
  std::array<std::uint8_t, 256> data{};
  return ParseHexLine(line, 7, data);
}

std::string ErrorOf(std::string_view line) {
  try {
    Parse(line);
  } catch (const EHexFormatError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(HexRecord, BuildsDataAndAddressLinesInUpperCase) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x01, 0x02, 0x03, 0x04, 0xfe};
  EXPECT_EQ(MakeHexDataRecord(4, 0x0000, 2, bytes), ":0400000001020304F2\r");
  EXPECT_EQ(MakeHexDataRecord(1, 0xBEEF, 1, bytes), ":01BEEF00ABA7\r");
  EXPECT_EQ(MakeHexDataRecord(0, 0x0000, 0, bytes), ":0000000000\r");
  EXPECT_EQ(MakeHexAddrRecord(0x0001), ":020000040001F9\r\n");
  EXPECT_EQ(MakeHexAddrRecord(0x00FA), ":0200000400FA00\r\n");
  EXPECT_EQ(ByteToHex(0xfe), "FE");
}

// The block codecs of the loaders and savers take whole vectors of digits at a time: every count exercises
// the vector part, the eight-digit part and the single bytes, and every character in every place of a
// 21-byte record (the usual data line) must be judged as the digit table judges it.
TEST(HexRecord, BlockCodecsAgreeWithTheDigitTableEverywhere) {
  std::uint8_t bytes[48];
  for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 89 + 7);
  for (std::size_t count = 0; count <= sizeof bytes; ++count) {
    std::string expected;
    unsigned expected_sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
      expected += ByteToHex(bytes[i]);
      expected_sum += bytes[i];
    }
    char text[2 * sizeof bytes];
    unsigned sum = 5;
    ASSERT_EQ(EncodeHexBytes(bytes, count, text, sum), text + 2 * count);
    ASSERT_EQ(std::string(text, 2 * count), expected) << count;
    ASSERT_EQ(sum, 5 + expected_sum) << count;
    for (const bool lower : {false, true}) {
      std::string digits = expected;
      if (lower)
        for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::uint8_t decoded[sizeof bytes];
      sum = 0;
      ASSERT_TRUE(DecodeHexBytes(reinterpret_cast<const unsigned char*>(digits.data()), count, decoded, sum));
      ASSERT_EQ(std::memcmp(decoded, bytes, count), 0) << count;
      ASSERT_EQ(sum, expected_sum) << count;
    }
  }

  std::string record;
  for (std::size_t i = 0; i < 21; ++i) record += ByteToHex(bytes[i]);
  for (std::size_t place = 0; place < record.size(); ++place) {
    for (int c = 0; c < 256; ++c) {
      std::string digits = record;
      digits[place] = static_cast<char>(c);
      std::uint8_t decoded[21];
      unsigned sum = 0;
      const bool accepted =
          DecodeHexBytes(reinterpret_cast<const unsigned char*>(digits.data()), 21, decoded, sum);
      const int value = kHexDigitValue[static_cast<unsigned char>(c)];
      ASSERT_EQ(accepted, value >= 0) << place << " " << c;
      if (!accepted) continue;
      const std::uint8_t byte = bytes[place / 2];
      const auto wanted =
          static_cast<std::uint8_t>(place % 2 == 0 ? (value << 4 | (byte & 15)) : ((byte & 0xF0) | value));
      ASSERT_EQ(decoded[place / 2], wanted) << place << " " << c;
    }
  }
}

TEST(HexRecord, EveryAddressRecordReadsBackAsItsBase) {
  for (std::uint32_t upper = 0; upper <= 0xFFFF; ++upper) {
    std::string line = MakeHexAddrRecord(static_cast<std::uint16_t>(upper));
    line.resize(line.size() - 2);
    const HexRecord record = Parse(line);
    ASSERT_EQ(record.kind, HexRecordKind::kLinearBase) << line;
    ASSERT_EQ(record.base, upper << 16) << line;
  }
}

TEST(HexRecord, DecodesEachRecordType) {
  std::array<std::uint8_t, 256> data{};
  HexRecord record = ParseHexLine(":0400100001020304E2", 1, data);
  EXPECT_EQ(record.kind, HexRecordKind::kData);
  EXPECT_EQ(record.count, 4);
  EXPECT_EQ(record.address, 0x0010);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[3], 0x04);

  // Lower-case digits everywhere, the checksum included, are read by value.
  record = ParseHexLine(":04abcd00deadbeef4c", 1, data);
  EXPECT_EQ(record.kind, HexRecordKind::kData);
  EXPECT_EQ(record.address, 0xABCD);
  EXPECT_EQ(data[0], 0xDE);

  EXPECT_EQ(Parse(":00000001FF").kind, HexRecordKind::kEnd);
  EXPECT_EQ(Parse(":020000021000EC").kind, HexRecordKind::kSegmentBase);
  EXPECT_EQ(Parse(":020000021000EC").base, 0x10000u);
  EXPECT_EQ(Parse(":0400000300001234B3").kind, HexRecordKind::kIgnored);
  EXPECT_EQ(Parse(":0400000500001234B1").kind, HexRecordKind::kIgnored);
  EXPECT_EQ(Parse(":0400000500001234B1").count, 0);
  // Not records at all: skipped.
  EXPECT_EQ(Parse("").kind, HexRecordKind::kIgnored);
  EXPECT_EQ(Parse("   ").kind, HexRecordKind::kIgnored);
  EXPECT_EQ(Parse("; comment").kind, HexRecordKind::kIgnored);
  // Text after the checksum is not read.
  for (const char* line :
       {":0400000001020304F2  \t", ":0400000001020304F200", ":0400000001020304F2 ; boot"}) {
    EXPECT_EQ(Parse(line).kind, HexRecordKind::kData) << line;
    EXPECT_EQ(Parse(line).count, 4) << line;
  }
}

TEST(HexRecord, RefusesMalformedLinesWithTheirMessage) {
  const std::string address = "Невозможна конвертация адресной части HEX строки:\r\n";
  const std::string data = "Невозможна конвертация данных HEX строки:\r\n";
  const std::string checksum = "Несовпадение контрольной суммы в HEX строке:\r\n";
  // The known text stands as it is; the line's number follows it.
  const std::string kLine7 = "\r\nLine 7 of the file.";
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {":", address + ":" + kLine7},
      {":04", address + ":04" + kLine7},
      {":0400", address + ":0400" + kLine7},
      {":G4000000", address + ":G4000000" + kLine7},
      {":040X0000", address + ":040X0000" + kLine7},
      {":04000000010203", data + ":04000000010203" + kLine7},
      {":040000000102030Z", data + ":040000000102030Z" + kLine7},
      {":04000000010203 4F2", data + ":04000000010203 4F2" + kLine7},
      {":0400000001020304", checksum + ":0400000001020304\r\nCRC=F2" + kLine7},
      {":0400000001020304F", checksum + ":0400000001020304F\r\nCRC=F2" + kLine7},
      {":0400000001020304F3", checksum + ":0400000001020304F3\r\nCRC=F2" + kLine7},
      {":0400000001020304G2", checksum + ":0400000001020304G2\r\nCRC=F2" + kLine7},
      {":0400000001020304f3", checksum + ":0400000001020304f3\r\nCRC=F2" + kLine7},
      {":00000006FA", "Unknown record type 06 in HEX line 7:\r\n:00000006FA"},
      {":000000FF01", "Unknown record type FF in HEX line 7:\r\n:000000FF01"},
      {":000000x000", "Record type is not a hexadecimal number in HEX line 7:\r\n:000000x000"},
      {":0100000400FB", "Address record without two data bytes in HEX line 7:\r\n:0100000400FB"},
      {":03000002000000FB", "Address record without two data bytes in HEX line 7:\r\n:03000002000000FB"},
      {":020000050000F9", "Start address record without four data bytes in HEX line 7:\r\n:020000050000F9"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.line), c.message) << c.line;
}

TEST(HexRecord, QuotesARunawayLineShortened) {
  const std::string line = ":04000000" + std::string(100000, 'Z');
  const std::string message = ErrorOf(line);
  EXPECT_LT(message.size(), 400u);
  EXPECT_NE(message.find("...\r\nLine "), std::string::npos);
}

}  // namespace
}  // namespace zembrix
