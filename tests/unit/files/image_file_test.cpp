#include "files/image_file.h"

#include <gtest/gtest.h>

#include <set>

#include "files/image_formats.h"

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

// Every row of the format table: what a savable format writes loads back as that format, found by the
// name's extension and, without one, by the file's first bytes; names, extensions and recent kinds are
// each one format's only.
TEST(ImageFileFormat, EveryFormatOfTheTableFindsItsOwnFiles) {
  testing::TempDir dir;
  MemoryImage image;
  image.SetStore({0x12, 0x34, 0x56, 0x78, 0x9A});
  std::set<std::string_view> names, extensions;
  std::set<int> kinds;
  for (const ImageFormat& row : ImageFormats()) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(kinds.insert(row.recent_kind).second) << row.name;
    EXPECT_EQ(FormatOfRecentKind(row.recent_kind), row.format) << row.name;
    EXPECT_EQ(FormatFromName(row.name), row.format);
    for (const std::string_view extension : row.extensions) {
      EXPECT_TRUE(extensions.insert(extension).second) << extension;
      EXPECT_EQ(FormatOfExtension("fw." + std::string(extension)), row.format) << extension;
    }
    if (!row.save) continue;
    for (const std::string& name :
         {"fw." + std::string(row.extensions.front()), std::string(row.name) + "-file"}) {
      const std::string path = dir.File(name);
      SaveImageFile(path, row.format, image, {});
      EXPECT_EQ(LoadFormatOfFile(path), row.format) << name;
      MemoryImage back;
      LoadImageFile(path, std::nullopt, back, {.count = kFileExtent});
      EXPECT_EQ(back.Store(), image.Store()) << name;
    }
  }
  const std::vector<ImageFileFormat> entries = OpenDialogFormats();
  EXPECT_EQ(entries.front(), ImageFileFormat::kBinary);
  EXPECT_EQ(entries.size(), ImageFormats().size());
}

}  // namespace
}  // namespace zembrix
