// The byte order of a word image loaded from a file, when a device (or closing it) changes the order that
// word files are read in: the image must end up as opening the file with that device open gives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "devices/device_switch.h"
#include "files/image_file.h"
#include "files/image_formats.h"

namespace zembrix {
namespace {

class DeviceSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zembrix_switch_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Opens the file into the document as the window does with no device: an 8-bit erased image of 256 bytes.
  void OpenWithoutDevice(const std::string& path, ImageFileFormat format) {
    document_.Change([&](MemoryImage& image) {
      image.SetDataCount(256);
      LoadImageFile(path, format, image, {});
    });
    document_.MarkSaved();
    document_.SetFile(path, ImageFormatOf(format).recent_kind, false);
  }
  // What a word device does to the image: 16-bit cells, its size and its erased value.
  void SizeForDevice(std::int32_t bytes, std::uint16_t erased) {
    document_.Change([&](MemoryImage& image) {
      image.SetDataSize(DataSize::dsWord);
      image.SetDefaultData(erased);
      image.SetDataCount(bytes);
    });
    document_.MarkSaved();
  }

  std::filesystem::path dir_;
  ImageDocument document_;
};

// avr-gcc's rjmp at 0: the word C012, low byte first in the file.
const std::string kBlinkHex = ":0400000012C018957D\n:00000001FF\n";

TEST_F(DeviceSwitchTest, AFileOpenedBeforeAWordDeviceIsLoadedAgainInTheDevicesOrder) {
  const std::string path = Write("blink.hex", kBlinkHex);
  OpenWithoutDevice(path, ImageFileFormat::kIntelHex);
  SizeForDevice(16, 0xFFFF);
  EXPECT_EQ(document_.Image().GetByte(0), 0x12);  // as the 8-bit load left it: the word would be 12C0
  ASSERT_EQ(ByteOrderFitOf(document_, true), ByteOrderFit::kReload);
  EXPECT_EQ(ByteOrderFitOf(document_, false), ByteOrderFit::kFits);

  ReloadInByteOrder(document_, true, false);
  const MemoryImage& image = document_.Image();
  EXPECT_EQ(image.DataCount(), 16);
  EXPECT_TRUE(image.IsWord());
  const std::vector<std::uint8_t> store = image.Store().ToVector();
  EXPECT_EQ(std::vector<std::uint8_t>(store.begin(), store.begin() + 6),
            (std::vector<std::uint8_t>{0xC0, 0x12, 0x95, 0x18, 0xFF, 0xFF}));
  EXPECT_FALSE(document_.NeedsSaving());
  EXPECT_TRUE(document_.FileExchanged());
  EXPECT_EQ(document_.FileName(), path);
  EXPECT_EQ(ByteOrderFitOf(document_, true), ByteOrderFit::kFits);
  // Closing the device: a next device of the other order would load it again, high byte first.
  EXPECT_EQ(ByteOrderFitOf(document_, false), ByteOrderFit::kReload);
  // The reload is one step the user can take back.
  EXPECT_TRUE(document_.Undo());
  EXPECT_EQ(document_.Image().GetByte(0), 0x12);
}

TEST_F(DeviceSwitchTest, EditsOrAReadAskFirstAndAnImageWithoutFileOrBytesInOrderStays) {
  const std::string path = Write("fw.bin", std::string("\x12\xC0\xAA\xBB", 4));
  OpenWithoutDevice(path, ImageFileFormat::kBinary);
  SizeForDevice(8, 0x3FFF);
  document_.ChangeBytes(7, 1, [](MemoryImage& image) { image.SetByte(7, 0x01); });
  EXPECT_EQ(ByteOrderFitOf(document_, true), ByteOrderFit::kAskFirst);
  // The reload keeps the size the device gave and, as a binary load does, fills past the file with 0xFF.
  ReloadInByteOrder(document_, true, false);
  EXPECT_EQ(document_.Image().Store().ToVector(),
            (std::vector<std::uint8_t>{0xC0, 0x12, 0xBB, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF}));

  ImageDocument unnamed;
  unnamed.Change([](MemoryImage& image) { image.SetDataSize(DataSize::dsWord); });
  EXPECT_EQ(ByteOrderFitOf(unnamed, true), ByteOrderFit::kFits);
  // An 8-bit image has no byte order to get wrong.
  ImageDocument bytes;
  bytes.SetFile(path, ImageFormatOf(ImageFileFormat::kBinary).recent_kind, false);
  EXPECT_EQ(ByteOrderFitOf(bytes, true), ByteOrderFit::kFits);
  bytes.SetReadFromChip("ATmega8");
  EXPECT_EQ(ByteOrderFitOf(bytes, true), ByteOrderFit::kFits);
}

TEST_F(DeviceSwitchTest, AFileThatIsGoneLeavesTheImageAsItWas) {
  const std::string path = Write("fw.bin", std::string("\x12\xC0", 2));
  OpenWithoutDevice(path, ImageFileFormat::kBinary);
  SizeForDevice(4, 0xFFFF);
  std::filesystem::remove(path);
  const std::vector<std::uint8_t> before = document_.Image().Store().ToVector();
  EXPECT_ANY_THROW(ReloadInByteOrder(document_, true, false));
  EXPECT_EQ(document_.Image().Store().ToVector(), before);
  EXPECT_FALSE(document_.FileExchanged());
}

}  // namespace
}  // namespace zembrix
