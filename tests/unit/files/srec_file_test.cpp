#include "files/srec_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_errors.h"

namespace zembrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

MemoryImage Image(std::int32_t count, DataSize size = DataSize::dsByte) {
  MemoryImage image;
  image.SetDataCount(count);
  image.SetDataSize(size);
  return image;
}

std::string Render(const MemoryImage& image, bool swap) {
  std::string text;
  WriteSRecordText(image, swap, [&](std::string_view piece) { text.append(piece); });
  return text;
}

TEST(SRecordLoad, PlacesDataOfEveryAddressWidth) {
  struct Case {
    const char* text;
    std::int64_t at;
  };
  // The same two bytes (0x12 0xC0) at 0x10 with 16-, 24- and 32-bit addresses; header, count and end
  // records carry no data.
  const Case cases[] = {
      {"S0030000FC\nS105001012C018\nS5030001FB\nS9030000FC\n", 0x10},
      {"S20600001012C017\r\nS804000000FB\r\n", 0x10},
      {"S3070000001012C016\nS70500000000FA", 0x10},
      {"s20601000012C026\n", 0x10000},
  };
  for (const Case& c : cases) {
    MemoryImage image = Image(4);
    LoadSRecordText(c.text, image, false);
    EXPECT_EQ(image.DataCount(), std::max<std::int64_t>(4, c.at + 2)) << c.text;
    EXPECT_EQ(image.GetByte(c.at), 0x12) << c.text;
    EXPECT_EQ(image.GetByte(c.at + 1), 0xC0) << c.text;
    EXPECT_EQ(image.GetByte(0), 0xFF) << c.text;
  }
}

TEST(SRecordLoad, RefusesBadLinesAndLeavesTheImage) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"S105001012C019\n", "Checksum mismatch (expected 18) in S-record line 1:\r\nS105001012C019"},
      {"S0030000FC\nS106001012C018\n",
       "The record's length differs from its count in S-record line 2:\r\nS106001012C018"},
      {"S10500101XC018\n",
       "A character that is not a hexadecimal digit in S-record line 1:\r\nS10500101XC018"},
      {"S4030000FC\n", "Unknown record type S4 in S-record line 1:\r\nS4030000FC"},
      {":0100000011EE\n", "Not an S-record in S-record line 1:\r\n:0100000011EE"},
      {"S10200FD\n", "The record is too short for its address in S-record line 1:\r\nS10200FD"},
      {"S0030000FC\nS9030000FC\n", "No S-record data records in the file"},
      {"S306800000001168\n", EFileTooLong::kMessage},
  };
  for (const Case& c : cases) {
    MemoryImage image = Image(4);
    image.SetByte(0, 0x5A);
    try {
      LoadSRecordText(c.text, image, false);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(image.DataCount(), 4);
    EXPECT_EQ(image.GetByte(0), 0x5A);
  }
}

TEST(SRecordLoad, AStreamReadInSmallPiecesLoadsAndRefusesAsTheWholeText) {
  MemoryImage source = Image(300);
  for (int i = 0; i < 300; ++i) source.SetByte(i, static_cast<std::uint8_t>(i * 7));
  std::string good = Render(source, false);
  // CR LF line ends, so that some cuts fall between the two.
  for (std::size_t at = good.find('\n'); at != std::string::npos; at = good.find('\n', at + 2))
    good.insert(at, "\r");
  std::string bad = good;
  bad[bad.rfind("S1")] = 'X';  // the last data record, line 20
  for (const std::string* text : {&good, &bad}) {
    MemoryImage whole = Image(4), streamed = Image(4);
    std::string whole_error, streamed_error;
    try {
      LoadSRecordText(*text, whole, false);
    } catch (const EFileFormatError& e) {
      whole_error = e.what();
    }
    try {
      LoadSRecordStream(MemoryTextSource(*text), "t", streamed, false, 0, 700);
    } catch (const EFileFormatError& e) {
      streamed_error = e.what();
    }
    EXPECT_EQ(streamed_error, whole_error);
    EXPECT_EQ(whole_error.empty(), text == &good) << whole_error;
    if (text == &bad) {
      EXPECT_NE(whole_error.find("Not an S-record in S-record line 20:"), std::string::npos);
    }
    EXPECT_EQ(streamed.Bytes(), whole.Bytes());
  }
  MemoryImage image = Image(4);
  LoadSRecordStream(MemoryTextSource(good), "t", image, false, 0, 700);
  EXPECT_EQ(image.Bytes(), source.Bytes());
}

TEST(SRecordSave, PicksTheAddressWidthAndRoundTripsWithTheExchange) {
  struct Case {
    std::uint32_t begin;
    const char* first_data;
    const char* end;
  };
  const Case cases[] = {
      {0x0000, "S1070000", "S9030000FC\n"},
      {0xFFFE, "S2080", "S804000000FB\n"},
      {0x1000000, "S309", "S70500000000FA\n"},
  };
  for (const Case& c : cases) {
    MemoryImage image = Image(4, DataSize::dsWord);
    image.SetBegAddr(c.begin);
    for (int i = 0; i < 4; ++i) image.SetByte(i, static_cast<std::uint8_t>(0x10 + i));
    const std::string text = Render(image, true);
    EXPECT_EQ(text.substr(0, 11), "S0030000FC\n");
    EXPECT_EQ(text.substr(11, std::string(c.first_data).size()), c.first_data) << text;
    EXPECT_EQ(text.substr(text.size() - std::string(c.end).size()), c.end) << text;
    // Loaded back with the same exchange (addresses as byte indexes), the bytes come back.
    MemoryImage back = Image(1, DataSize::dsWord);
    LoadSRecordText(text, back, true);
    const Bytes all = back.Bytes();
    EXPECT_EQ(Bytes(all.end() - 4, all.end()), Bytes({0x10, 0x11, 0x12, 0x13}));
  }
  MemoryImage image = Image(2);
  image.SetByte(0, 0x12);
  image.SetByte(1, 0xC0);
  EXPECT_EQ(Render(image, false), "S0030000FC\nS105000012C028\nS5030001FB\nS9030000FC\n");
}

}  // namespace
}  // namespace zembrix
