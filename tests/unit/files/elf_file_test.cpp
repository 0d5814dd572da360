#include "files/elf_file.h"

#include <gtest/gtest.h>

#include <string>

#include "files/file_errors.h"
#include "files/intel_hex_file.h"
#include "temp_dir.h"

namespace zembrix {
namespace {

const std::string kFixtures = ZEMBRIX_FIXTURES;

MemoryImage Image(DataSize size) {
  MemoryImage image;
  image.SetDataCount(1);
  image.SetDataSize(size);
  return image;
}

// avr-gcc's ELF against avr-objcopy's HEX files of its flash and its EEPROM.
TEST(ElfLoad, GivesWhatTheToolchainsHexFilesGive) {
  struct Case {
    ElfMemory memory;
    const char* hex;
    DataSize size;
    bool swap;
  };
  for (const Case& c : {Case{ElfMemory::kProgram, "blink.hex", DataSize::dsWord, true},
                        Case{ElfMemory::kProgram, "blink.hex", DataSize::dsByte, false},
                        Case{ElfMemory::kEeprom, "blink.eep.hex", DataSize::dsByte, false}}) {
    MemoryImage from_elf = Image(c.size);
    LoadElfFile(kFixtures + "/blink.elf", from_elf, c.swap, c.memory);
    MemoryImage from_hex = Image(c.size);
    LoadHexFile(kFixtures + "/" + c.hex, from_hex, c.swap);
    EXPECT_EQ(from_elf.Store(), from_hex.Store()) << c.hex;
  }
  // The same bytes from memory, as standard input brings them.
  const std::string bytes = testing::TempDir::Read(kFixtures + "/blink.elf");
  MemoryImage from_memory = Image(DataSize::dsByte);
  LoadElfBytes(bytes, from_memory, false, ElfMemory::kEeprom);
  EXPECT_EQ(from_memory.DataCount(), 5);
  EXPECT_EQ(from_memory.GetByte(4), 0x55);
}

TEST(ElfLoad, RefusesWhatIsNotAnElfWithData) {
  const std::string elf = testing::TempDir::Read(kFixtures + "/blink.elf");
  struct Case {
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {":00000001FF", "ELF file \"-\": not an ELF file"},
      {elf.substr(0, 64), nullptr},     // the program headers are cut off
      {elf.substr(0, 0x120), nullptr},  // the EEPROM segment's bytes are cut off
  };
  for (const Case& c : cases) {
    MemoryImage image = Image(DataSize::dsByte);
    image.SetByte(0, 0x5A);
    try {
      LoadElfBytes(c.bytes, image, false, ElfMemory::kEeprom);
      ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
    } catch (const EFileFormatError& e) {
      if (c.message != nullptr) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    EXPECT_EQ(image.DataCount(), 1);
    EXPECT_EQ(image.GetByte(0), 0x5A);
  }
}

}  // namespace
}  // namespace zembrix
