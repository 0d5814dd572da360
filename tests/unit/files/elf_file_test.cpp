#include "files/elf_file.h"

#include <gtest/gtest.h>

#include <cstdint>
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
    EXPECT_EQ(from_elf.Bytes(), from_hex.Bytes()) << c.hex;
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

// A 64-bit little-endian executable with one loadable segment of `data` at physical address `address`.
std::string Elf64WithSegment(std::uint64_t address, const std::string& data) {
  std::string elf;
  const auto put = [&elf](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) elf.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  elf = std::string(
            "\x7f"
            "ELF\x02\x01\x01",
            7) +
        std::string(9, '\0');
  put(2, 2), put(62, 2), put(1, 4), put(0, 8), put(64, 8), put(0, 8);  // type, machine, entry, phoff
  put(0, 4), put(64, 2), put(56, 2), put(1, 2), put(64, 2), put(0, 2), put(0, 2);
  put(1, 4), put(5, 4), put(64 + 56, 8), put(address, 8), put(address, 8);  // PT_LOAD at offset 120
  put(data.size(), 8), put(data.size(), 8), put(1, 8);
  return elf + data;
}

// Segment addresses of a 64-bit file reach far past what an image can index; near the top of the range
// the segment's end does not even fit the arithmetic. Such files are refused as too long, untouched image.
TEST(ElfLoad, SegmentsBeyondTheImageRangeAreRefusedAsTooLong) {
  const std::string data(32, '\x11');
  for (const std::uint64_t address :
       {std::uint64_t{0x7FFFFFFFFFFFFFF0}, std::uint64_t{0xFFFFFFFFFFFFFFF0}, std::uint64_t{0x7FFFFFF0}}) {
    MemoryImage image = Image(DataSize::dsByte);
    image.SetByte(0, 0x5A);
    EXPECT_THROW(LoadElfBytes(Elf64WithSegment(address, data), image, false, ElfMemory::kProgram),
                 EFileTooLong)
        << std::hex << address;
    EXPECT_EQ(image.DataCount(), 1);
    EXPECT_EQ(image.GetByte(0), 0x5A);
  }
  MemoryImage image = Image(DataSize::dsByte);
  LoadElfBytes(Elf64WithSegment(0x10, data), image, false, ElfMemory::kProgram);
  EXPECT_EQ(image.DataCount(), 0x30);
  EXPECT_EQ(image.GetByte(0x2F), 0x11);
}

}  // namespace
}  // namespace zembrix
