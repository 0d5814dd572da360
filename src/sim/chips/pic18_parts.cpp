// The PIC18F K-series part table.
#include "sim/chips/pic18_parts.h"

namespace zembrix {

namespace {

using Bytes = std::array<std::uint8_t, kPic18ConfigBytes>;

// The configuration bytes of each group, 300000h to 30000Dh (gpasm -s -p PART).
constexpr Bytes kK22Mask{0x00, 0xFF, 0x1F, 0x3F, 0x00, 0xBF, 0xC5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Bytes kK22Erased{0x00, 0x25, 0x1F, 0x3F, 0x00, 0xBF, 0x85,
                           0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Bytes k14K22Mask{0x00, 0xFF, 0x1F, 0x1F, 0x00, 0x88, 0xCD,
                           0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Bytes k14K22Erased{0x00, 0x27, 0x1F, 0x1F, 0x00, 0x88, 0x85,
                             0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Bytes k14K50Mask{0x38, 0xFF, 0x1F, 0x1F, 0x00, 0x88, 0xCD,
                           0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Bytes k14K50Erased{0x00, 0x27, 0x1F, 0x1F, 0x00, 0x88, 0x85,
                             0x00, 0x03, 0xC0, 0x03, 0xE0, 0x03, 0x40};
constexpr Bytes kK50Mask{0x3B, 0xEF, 0x5F, 0x3F, 0x00, 0xD3, 0xE5, 0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};
constexpr Bytes kK50Erased{0x00, 0x25, 0x5F, 0x3F, 0x00, 0xD3, 0x85,
                           0x00, 0x0F, 0xC0, 0x0F, 0xE0, 0x0F, 0x40};

// Cycle times, each the longest the part's document gives: 1 ms programming, 5 ms a configuration byte,
// 15 ms the bulk erase, 4 ms a data EEPROM byte.
constexpr Pic18Part kParts[] = {
    {"PIC18F25K22", 32768, 256, 0x5540, 64, true, kK22Mask, kK22Erased, 1000, 5000, 15000, 4000},
    {"PIC18F45K22", 32768, 256, 0x5500, 64, true, kK22Mask, kK22Erased, 1000, 5000, 15000, 4000},
    {"PIC18F26K22", 65536, 1024, 0x5440, 64, true, kK22Mask, kK22Erased, 1000, 5000, 15000, 4000},
    {"PIC18F46K22", 65536, 1024, 0x5400, 64, true, kK22Mask, kK22Erased, 1000, 5000, 15000, 4000},
    {"PIC18F14K22", 16384, 256, 0x4F20, 16, false, k14K22Mask, k14K22Erased, 1000, 5000, 15000, 4000},
    {"PIC18F14K50", 16384, 256, 0x4760, 16, false, k14K50Mask, k14K50Erased, 1000, 5000, 15000, 4000},
    {"PIC18F25K50", 32768, 256, 0x5C20, 64, true, kK50Mask, kK50Erased, 1000, 5000, 15000, 4000},
    {"PIC18F45K50", 32768, 256, 0x5C00, 64, true, kK50Mask, kK50Erased, 1000, 5000, 15000, 4000},
};

}  // namespace

std::optional<Pic18Part> FindPic18Part(std::string_view name) {
  for (const Pic18Part& part : kParts)
    if (part.name == name) return part;
  return std::nullopt;
}

}  // namespace zembrix
