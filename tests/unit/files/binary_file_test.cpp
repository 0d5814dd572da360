#include "files/binary_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/file_errors.h"
#include "temp_dir.h"

namespace zembrix {
namespace {

MemoryImage Image(std::int32_t count, DataSize size = DataSize::dsByte, std::uint16_t pattern = 0xFFFF) {
  MemoryImage image;
  image.SetDefaultData(pattern);
  image.SetDataCount(count);
  image.SetDataSize(size);
  return image;
}

TEST(BinaryFile, FitsTheFileToTheImageSize) {
  testing::TempDir dir;
  struct Case {
    std::size_t file_size;
    std::uint16_t pattern;
  };
  for (const Case c : {Case{0, 0xFFFF}, Case{100, 0x3FFF}, Case{256, 0x0000}, Case{300, 0xFFFF}}) {
    std::string bytes(c.file_size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    const std::string path = dir.Write("in.bin", bytes);
    MemoryImage image = Image(256, DataSize::dsByte, c.pattern);
    LoadBinFile(path, image);
    ASSERT_EQ(image.DataCount(), 256);
    for (std::size_t i = 0; i < 256; ++i) {
      // Beyond the file the fill is always 0xFF, whatever DefaultData says.
      const std::uint8_t expected = i < c.file_size ? static_cast<std::uint8_t>(i % 251) : 0xFF;
      ASSERT_EQ(image.GetByte(static_cast<std::int64_t>(i)), expected) << c.file_size << " at " << i;
    }
  }
}

TEST(BinaryFile, WordCellsReadHighByteFirstAndSaveIgnoresBegAddr) {
  testing::TempDir dir;
  MemoryImage image = Image(4, DataSize::dsWord);
  LoadBinFile(dir.Write("in.bin", "\x12\x34"), image);
  EXPECT_EQ(image.CellValue(0), 0x1234);
  EXPECT_EQ(image.CellValue(1), 0xFFFF);

  image.SetBegAddr(0x1000);
  const std::string out = dir.File("out.bin");
  SaveBinFile(out, image);
  EXPECT_EQ(testing::TempDir::Read(out), std::string("\x12\x34\xFF\xFF", 4));
}

TEST(BinaryFile, ShapesTheImageAndExchangesPairsOfWordImages) {
  testing::TempDir dir;
  struct Case {
    std::string file;
    DataSize size;
    BinaryLoadShape shape;
    std::string store;
  };
  const Case cases[] = {
      {"\x01\x02\x03", DataSize::dsByte, {kFileLength, false}, "\x01\x02\x03"},
      {"", DataSize::dsByte, {kFileLength, false}, "\xFF"},
      {"\x01\x02\x03", DataSize::dsByte, {5, false}, "\x01\x02\x03\xFF\xFF"},
      {"\x01\x02\x03\x04", DataSize::dsWord, {kFileLength, true}, "\x02\x01\x04\x03"},
      // An odd last byte moves one up and is kept.
      {"\x01\x02\x03", DataSize::dsWord, {kFileLength, true}, "\x02\x01\xFF\x03"},
      {"\x01\x02\x03\x04", DataSize::dsByte, {kFileLength, true}, "\x01\x02\x03\x04"},
      {"\x01\x02\x03\x04\x05", DataSize::dsWord, {0, true}, "\x02\x01\x04\x03"},
      // Growing: a longer file is taken whole, a shorter one padded to the image.
      {"\x01\x02\x03\x04\x05", DataSize::dsByte, {0, false, true}, "\x01\x02\x03\x04\x05"},
      {"\x01\x02", DataSize::dsByte, {0, false, true}, "\x01\x02\xFF\xFF"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("in.bin", c.file);
    for (const bool from_memory : {false, true}) {
      MemoryImage image = Image(4, c.size);
      if (from_memory)
        LoadBinBytes(c.file, image, c.shape);
      else
        LoadBinFile(path, image, c.shape);
      const std::vector<std::uint8_t> bytes = image.Bytes();
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.store) << c.store.size();
      // Saved with the same exchange, the image gives the file's bytes back.
      const std::string out = dir.File("out.bin");
      SaveBinFile(out, image, c.shape.exchange_pairs);
      const std::string saved = testing::TempDir::Read(out);
      EXPECT_EQ(saved.substr(0, std::min(saved.size(), c.file.size())),
                c.file.substr(0, std::min(saved.size(), c.file.size())));
    }
  }
}

TEST(BinaryFile, AcceptsExactly16MiBAndRefusesOneByteMore) {
  testing::TempDir dir;
  const std::string path = dir.File("big.bin");
  ASSERT_EQ(::truncate(dir.Write("big.bin", "\x01").c_str(), kMaxImageFileBytes), 0);
  MemoryImage image = Image(8);
  LoadBinFile(path, image);
  EXPECT_EQ(image.GetByte(0), 0x01);
  EXPECT_EQ(image.GetByte(1), 0x00);

  ASSERT_EQ(::truncate(path.c_str(), kMaxImageFileBytes + 1), 0);
  image.SetByte(1, 0x77);
  try {
    LoadBinFile(path, image);
    ADD_FAILURE() << "accepted";
  } catch (const EFileTooLong& e) {
    EXPECT_STREQ(e.what(), "File longer than 16 777 216 Byte!");
  }
  EXPECT_EQ(image.DataCount(), 8);
  EXPECT_EQ(image.GetByte(1), 0x77);
}

TEST(BinaryFile, UnopenableFilesRaiseTheSystemsReason) {
  testing::TempDir dir;
  MemoryImage image = Image(4);
  image.SetByte(0, 0x42);
  const std::string missing = dir.File("missing.bin");
  try {
    LoadBinFile(missing, image);
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.what(), "Cannot open file \"" + missing + "\". No such file or directory");
  }
  EXPECT_THROW(LoadBinFile(dir.Path().string(), image), EFileError);
  if (::geteuid() != 0) {  // root reads everything
    const std::string locked = dir.Write("locked.bin", "abc");
    ::chmod(locked.c_str(), 0);
    EXPECT_THROW(LoadBinFile(locked, image), EFileError);
  }
  EXPECT_THROW(SaveBinFile(dir.File("no/such/dir.bin"), image), EFileError);
  EXPECT_THROW(SaveBinFile(dir.Path().string(), image), EFileError);
  EXPECT_EQ(image.GetByte(0), 0x42);
}

}  // namespace
}  // namespace zembrix
