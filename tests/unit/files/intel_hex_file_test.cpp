#include "files/intel_hex_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "files/file_errors.h"
#include "files/hex_record.h"
#include "temp_dir.h"

namespace zembrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

MemoryImage Image(std::int32_t count, DataSize size = DataSize::dsByte, std::uint16_t pattern = 0xFFFF) {
  MemoryImage image;
  image.SetDefaultData(pattern);
  image.SetDataCount(count);
  image.SetDataSize(size);
  return image;
}

Bytes Head(const MemoryImage& image, std::size_t n) {
  const Bytes all = image.Bytes();
  return Bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(IntelHexLoad, PlacesBytesAndExchangesPairsByRecordPosition) {
  struct Case {
    const char* text;
    DataSize size;
    bool swap;
    Bytes head;
  };
  const Case cases[] = {
      {":0400000001020304F2\r\n", DataSize::dsByte, true, {1, 2, 3, 4}},
      {":0400000001020304F2\r\n", DataSize::dsWord, false, {1, 2, 3, 4}},
      {":0400000001020304F2\r\n", DataSize::dsWord, true, {2, 1, 4, 3}},
      {":03000000AABBCCCC\r\n", DataSize::dsWord, true, {0xBB, 0xAA, 0xFF, 0xCC}},
      // Pairs follow the position inside the record, not the address.
      {":020001001122CA\r\n", DataSize::dsWord, true, {0xFF, 0x22, 0x11, 0xFF}},
  };
  for (const auto& c : cases) {
    MemoryImage image = Image(256, c.size);
    LoadHexText(c.text, image, c.swap);
    EXPECT_EQ(Head(image, 4), c.head) << c.text;
    EXPECT_EQ(image.DataCount(), 256);
  }
}

TEST(IntelHexLoad, ResetsToTheFillPatternAndGrowsToTheHighestByte) {
  MemoryImage image = Image(256, DataSize::dsWord, 0x3FFF);
  image.SetByte(100, 0x55);
  LoadHexText(":0201FE00ABCD87\r\n:00000001FF\r\n", image, false);
  EXPECT_EQ(image.DataCount(), 512);
  EXPECT_EQ(image.GetByte(100), 0x3F);
  EXPECT_EQ(image.GetByte(101), 0xFF);
  EXPECT_EQ(image.GetByte(0x1FE), 0xAB);
  EXPECT_EQ(image.GetByte(0x1FF), 0xCD);

  // Data ending below DataCount leave the size alone; no data at all just clears.
  LoadHexText(":0100000042BD\r\n", image, false);
  EXPECT_EQ(image.DataCount(), 512);
  EXPECT_EQ(image.GetByte(0x1FE), 0x3F);
  LoadHexText(":00000001FF\r\n", image, false);
  EXPECT_EQ(image.DataCount(), 512);
  EXPECT_EQ(image.GetByte(0), 0x3F);

  // Odd-length record with the exchange: its last byte moves one up and the image grows to keep it.
  MemoryImage words = Image(2, DataSize::dsWord);
  LoadHexText(":03000000AABBCCCC\r\n", words, true);
  EXPECT_EQ(words.DataCount(), 4);
  EXPECT_EQ(words.GetByte(3), 0xCC);
}

TEST(IntelHexLoad, AddressRecordsSetTheBase) {
  MemoryImage image = Image(16);
  // 04 upper 00F0, then data at 0000: a span of 256 bytes far up is accepted and grows the image.
  std::string text = ":0200000400F00A\r\n";
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t bytes[16] = {static_cast<std::uint8_t>(line)};
    text += MakeHexDataRecord(16, static_cast<std::uint16_t>(line * 16), 0, bytes) + "\n";
  }
  LoadHexText(text, image, false);
  EXPECT_EQ(image.DataCount(), 0x00F00100);
  EXPECT_EQ(image.GetByte(0x00F00010), 1);
  EXPECT_EQ(image.GetByte(0x00F000F0), 15);

  // 02 is a segment: value x 16. 03 and 05 are checked and not stored. Records after the end still count.
  MemoryImage small = Image(8);
  LoadHexText(
      ":020000020001FB\r\n:010000007788\r\n:0400000300001234B3\r\n:00000001FF\r\n"
      ":0400000500001234B1\r\n:0100010011ED\r\n",
      small, false);
  EXPECT_EQ(small.DataCount(), 18);
  EXPECT_EQ(small.GetByte(16), 0x77);
  EXPECT_EQ(small.GetByte(17), 0x11);
  EXPECT_EQ(small.GetByte(0), 0xFF);
}

TEST(IntelHexLoad, AcceptsEveryLineEndAndSkipsEmptyLines) {
  const char* texts[] = {
      ":0100000011EE\r\n:0100010022DC\r\n",
      ":0100000011EE\n:0100010022DC\n",
      ":0100000011EE\r:0100010022DC\r",
      ":0100000011EE\r\n\n\r\r\n:0100010022DC",
      "\n\n:0100000011EE\n\r:0100010022DC\r\n\r\n",
  };
  for (const char* text : texts) {
    MemoryImage image = Image(4);
    LoadHexText(text, image, false);
    EXPECT_EQ(Head(image, 3), (Bytes{0x11, 0x22, 0xFF})) << text;
  }
}

TEST(IntelHexLoad, RefusedFilesLeaveTheImageUnchanged) {
  const std::string checksum = "Несовпадение контрольной суммы в HEX строке:\r\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      // A bad line late in the file: nothing of the good lines before it is stored.
      {":0100000011EE\r\n:0100010022DD\r\n", checksum + ":0100010022DD\r\nCRC=DC\r\nLine 2 of the file."},
      {":0100000011EE\r\n:00000006FA\r\n", "Unknown record type 06 in HEX line 2:\r\n:00000006FA"},
      // Faults in the usual sixteen-byte record.
      {":10000000000102030405060708090A0B0C0D0E0F79\r\n",
       checksum + ":10000000000102030405060708090A0B0C0D0E0F79\r\nCRC=78\r\nLine 1 of the file."},
      {":10000000000102030405060708090A0B0C0D0E0G78\n",
       "Невозможна конвертация данных HEX строки:\r\n:10000000000102030405060708090A0B0C0D0E0G78\r\nLine 1 "
       "of "
       "the file."},
      {":100000000001020304050607080\xE9"
       "0A0B0C0D0E0F78\n",
       "Невозможна конвертация данных HEX строки:\r\n:100000000001020304050607080\xE9"
       "0A0B0C0D0E0F78\r\nLine 1 of the file."},
      {":10000000000102030405060708090A0B0C0D0E0F7Z\n",
       checksum + ":10000000000102030405060708090A0B0C0D0E0F7Z\r\nCRC=78\r\nLine 1 of the file."},
      // Span: 0 and 0x01000000 is one byte over 16 MiB.
      {":0100000011EE\r\n:020000040100F9\r\n:0100000022DD\r\n", EFileTooLong::kMessage},
      // Exactly at the refused address.
      {":0200000480007A\r\n:0100000022DD\r\n", EFileTooLong::kMessage},
      // A record crossing into it.
      {":020000047FFF7C\r\n:02FFFF001122CD\r\n", EFileTooLong::kMessage},
      // Within the span limit but beyond what an image can hold.
      {":020000047F007B\r\n:0100000022DD\r\n", "Grid Too Large"},
      // Not one record: no blank image, an error.
      {"", "The text holds no Intel HEX record"},
      {"\r\nsome notes\r\n\x7F"
       "ELF\r\n",
       "The text holds no Intel HEX record"},
  };
  for (const auto& c : cases) {
    MemoryImage image = Image(8);
    image.SetByte(0, 0x5A);
    try {
      LoadHexText(c.text, image, false);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_EQ(image.DataCount(), 8);
    EXPECT_EQ(image.GetByte(0), 0x5A);
    EXPECT_EQ(image.GetByte(1), 0xFF);
  }
}

TEST(IntelHexLoad, ASpanOfExactly16MiBIsAccepted) {
  MemoryImage image = Image(1);
  LoadHexText(":0100000011EE\r\n:0200000400FFFB\r\n:01FFFF0022DF\r\n", image, false);
  EXPECT_EQ(image.DataCount(), 0x01000000);
  EXPECT_EQ(image.GetByte(0xFFFFFF), 0x22);
}

TEST(IntelHexSave, WritesRecordsOfSixteenAndSplitsAt64KiB) {
  MemoryImage image = Image(20);
  for (int i = 0; i < 20; ++i) image.SetByte(i, static_cast<std::uint8_t>(i));
  EXPECT_EQ(RenderHexText(image, false),
            ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
            ":0400100010111213A6\r\n"
            ":00000001FF");

  MemoryImage high = Image(16);
  high.SetBegAddr(0xFFF8);
  EXPECT_EQ(RenderHexText(high, false),
            ":08FFF800FFFFFFFFFFFFFFFF09\r\n"
            ":020000040001F9\r\n"
            ":08000000FFFFFFFFFFFFFFFF00\r\n"
            ":00000001FF");

  // An image starting at 0x10000 begins with its address record.
  MemoryImage above = Image(1);
  above.SetBegAddr(0x10000);
  EXPECT_EQ(RenderHexText(above, false), ":020000040001F9\r\n:01000000FF00\r\n:00000001FF");
}

TEST(IntelHexSave, RefusesAddressesAt0x80000000BeforeWritingAnything) {
  MemoryImage image = Image(16);
  image.SetBegAddr(0x7FFFFFF8);
  EXPECT_THROW(RenderHexText(image, false), EFileError);
  image.SetDataCount(8);
  EXPECT_NO_THROW(RenderHexText(image, false));
}

TEST(IntelHexSave, ExchangedSaveRoundTripsTheFileAndTheImage) {
  // A file as an AVR compiler writes it: words low byte first.
  const std::string file =
      ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
      ":0400100010111213A6\r\n"
      ":00000001FF";
  MemoryImage image = Image(20, DataSize::dsWord);
  LoadHexText(file, image, true);
  EXPECT_EQ(image.CellValue(0), 0x0100);
  EXPECT_EQ(RenderHexText(image, true), file);
  EXPECT_NE(RenderHexText(image, false), file);

  // An odd-length word image and an odd start keep every byte through save and load.
  for (std::uint32_t begin : {0u, 0xFFF9u}) {
    MemoryImage odd = Image(0x27, DataSize::dsWord);
    for (int i = 0; i < 0x27; ++i) odd.SetByte(i, static_cast<std::uint8_t>(0x80 + i));
    odd.SetBegAddr(begin);
    MemoryImage back = Image(1, DataSize::dsWord);
    LoadHexText(RenderHexText(odd, true), back, true);
    for (int i = 0; i < 0x27; ++i) ASSERT_EQ(back.GetByte(begin + i), 0x80 + i) << begin << " " << i;
  }
}

// What cannot be HEX text is refused while it is read, before memory grows with it: an endless stream
// without line ends, an empty file.
TEST(IntelHexFile, StreamsThatCannotBeAnImageAreRefusedEarly) {
  MemoryImage image = Image(4);
  try {
    LoadHexFile("/dev/zero", image, false);
    ADD_FAILURE() << "/dev/zero accepted";
  } catch (const EFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Line 1 of \"/dev/zero\" is longer than 65536 characters: it is no Intel HEX text");
  }
  testing::TempDir dir;
  const std::string empty = dir.Write("empty.hex", "");
  EXPECT_THROW(LoadHexFile(empty, image, false), EFileError);
  // A (sparse) file longer than any HEX text of an image: refused before a byte is read.
  const std::string huge = dir.Write("huge.hex", "");
  std::filesystem::resize_file(huge, std::uintmax_t{2} << 30);
  EXPECT_THROW(LoadHexFile(huge, image, false), EFileError);
  EXPECT_EQ(image.DataCount(), 4);
}

TEST(IntelHexFile, SavesAndLoadsThroughTheDisk) {
  testing::TempDir dir;
  // Large enough for the text to go to the file in several pieces.
  constexpr int kBytes = (1 << 20) + 12345;
  MemoryImage image = Image(kBytes);
  for (int i = 0; i < kBytes; ++i) image.SetByte(i, static_cast<std::uint8_t>(i * 7 + i / 4096));
  const std::string path = dir.File("image.hex");
  SaveHexFile(path, image, false);
  MemoryImage back = Image(1);
  LoadHexFile(path, back, false);
  EXPECT_EQ(back.Bytes(), image.Bytes());
  EXPECT_EQ(dir.EntryCount(), 1u);

  EXPECT_THROW(LoadHexFile(dir.File("missing.hex"), back, false), EFileError);
  EXPECT_THROW(LoadHexFile(dir.Path().string(), back, false), EFileError);
  EXPECT_EQ(back.Bytes(), image.Bytes());
}

TEST(IntelHexFile, ReadsLargeFilesInPiecesWithEveryLineEndAndCountsLinesAcrossThem) {
  testing::TempDir dir;
  // Over 3 MB of records with the line ends rotating, so that pieces end inside lines and between the CR
  // and the LF of a CR LF.
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n\n"};
  std::string text;
  std::size_t lines = 0;
  std::uint8_t bytes[16];
  for (std::uint32_t offset = 0; offset < (1u << 20) + 4096; offset += 16, ++lines) {
    if (offset % 0x10000 == 0) {
      text += MakeHexAddrRecord(static_cast<std::uint16_t>(offset >> 16));
      lines += 1;
    }
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(offset / 16 + i * 31);
    std::string record = MakeHexDataRecord(16, static_cast<std::uint16_t>(offset), 0, bytes);
    record.pop_back();  // its CR
    text += record + ends[lines % 4];
    if (lines % 4 == 3) ++lines;  // the extra LF is an empty line
  }
  MemoryImage expected = Image(1);
  LoadHexText(text, expected, false);
  MemoryImage loaded = Image(1);
  LoadHexFile(dir.Write("big.hex", text), loaded, false);
  EXPECT_EQ(loaded.Bytes(), expected.Bytes());

  // A bad line far into the file is named by its number.
  const std::string bad = text + ":00000006FA\r\n";
  try {
    LoadHexFile(dir.Write("bad.hex", bad), loaded, false);
    ADD_FAILURE();
  } catch (const EHexFormatError& e) {
    EXPECT_EQ(e.what(),
              "Unknown record type 06 in HEX line " + std::to_string(lines + 1) + ":\r\n:00000006FA");
  }
  EXPECT_EQ(loaded.Bytes(), expected.Bytes());
}

}  // namespace
}  // namespace zembrix
