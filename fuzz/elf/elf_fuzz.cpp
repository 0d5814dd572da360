// Fuzzes the ELF reader with damaged executables. Beyond not crashing it checks that a refused file leaves
// the image exactly as it was and that an accepted one never makes an image past the load limit.
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "../image_fuzz.h"
#include "files/elf_file.h"
#include "files/file_errors.h"

using zembrix::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the memory, the cell size and the exchange.
  const std::uint8_t shape = data[0];
  const std::string_view bytes = zembrix::fuzz::FileBytes(data, size);
  zembrix::MemoryImage image;
  image.SetDataSize(shape & 1 ? zembrix::DataSize::dsWord : zembrix::DataSize::dsByte);
  image.SetDataCount(4);
  image.SetByte(0, 0x5A);
  const std::vector<std::uint8_t> before = image.Bytes();
  const auto memory = shape & 4 ? zembrix::ElfMemory::kEeprom : zembrix::ElfMemory::kProgram;
  try {
    zembrix::LoadElfBytes(bytes, image, (shape & 2) != 0, memory);
  } catch (const std::exception&) {
    Check(image.Bytes() == before);
    return 0;
  }
  Check(image.DataCount() >= 1 && image.DataCount() <= zembrix::MemoryImage::kMaxDataCount);
  return 0;
}
