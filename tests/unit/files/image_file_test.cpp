#include "files/image_file.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace zembrix {
namespace {

TEST(ImageFileFormat, ChosenByExtensionThenByFirstByte) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    const char* content;
    ImageFileFormat load;
    ImageFileFormat save;
  };
  const Case cases[] = {
      {"a.hex", "\x0C\x94", ImageFileFormat::kIntelHex, ImageFileFormat::kIntelHex},
      {"A.HEX", "", ImageFileFormat::kIntelHex, ImageFileFormat::kIntelHex},
      {"a.bin", ":00000001FF", ImageFileFormat::kBinary, ImageFileFormat::kBinary},
      {"firmware", ":00000001FF", ImageFileFormat::kIntelHex, ImageFileFormat::kBinary},
      {"dir.hex.d/firmware", "\x0C\x94", ImageFileFormat::kBinary, ImageFileFormat::kBinary},
      {"empty", "", ImageFileFormat::kBinary, ImageFileFormat::kBinary},
      {"fw.S19", "", ImageFileFormat::kSRecord, ImageFileFormat::kSRecord},
      {"fw.srec", "", ImageFileFormat::kSRecord, ImageFileFormat::kSRecord},
      {"fw.ihx", "", ImageFileFormat::kIntelHex, ImageFileFormat::kIntelHex},
      {"motorola", "S00600004844521B", ImageFileFormat::kSRecord, ImageFileFormat::kBinary},
      {"Setup", "Setup", ImageFileFormat::kBinary, ImageFileFormat::kBinary},
      {"a.elf", "", ImageFileFormat::kElf, ImageFileFormat::kElf},
      {"a.out",
       "\x7F"
       "ELF\x01",
       ImageFileFormat::kElf, ImageFileFormat::kBinary},
  };
  std::filesystem::create_directory(dir.Path() / "dir.hex.d");
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, c.content);
    EXPECT_EQ(LoadFormatOfFile(path), c.load) << c.name;
    EXPECT_EQ(SaveFormatOfFileName(path), c.save) << c.name;
  }
  EXPECT_EQ(LoadFormatOfFile(dir.File("missing")), ImageFileFormat::kBinary);
  EXPECT_EQ(FormatFromName("hex"), ImageFileFormat::kIntelHex);
  EXPECT_EQ(FormatFromName("bin"), ImageFileFormat::kBinary);
  EXPECT_EQ(FormatFromName("srec"), ImageFileFormat::kSRecord);
  EXPECT_EQ(FormatFromName("elf"), ImageFileFormat::kElf);
  EXPECT_EQ(FormatFromName("ihex"), std::nullopt);
}

}  // namespace
}  // namespace zembrix
