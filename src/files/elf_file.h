// ELF executables as image files, read through libelf: the bytes of the loadable segments at their
// physical (load) addresses, placed as the HEX loader places records. For AVR the toolchain maps the
// memories into one address space: flash below 0x800000, the EEPROM at 0x810000.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/memory_image.h"

namespace zembrix {

enum class ElfMemory {
  kProgram,  // the program memory: every loadable segment, for AVR those below 0x800000
  kEeprom,   // an AVR's EEPROM: the segments at 0x810000 and on, moved to address 0
};

// Loads the segments of `memory` into the image; `swap` and `start_count` as for the HEX loader. Raises
// EFileFormatError for a file that is not ELF, is damaged, or has no data for that memory, and the size
// refusals of the HEX loader; in every case the image is unchanged. "-" is standard input.
void LoadElfFile(const std::string& path, MemoryImage& image, bool swap, ElfMemory memory,
                 std::int64_t start_count = 0);
void LoadElfBytes(std::string_view bytes, MemoryImage& image, bool swap, ElfMemory memory,
                  std::int64_t start_count = 0);

}  // namespace zembrix
