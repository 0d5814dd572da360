// Where a PIC's HEX file, as the toolchain writes it, puts what is not program memory: everything is in
// one image of words, the user IDs, the configuration words and data EEPROM (one byte per word) at word
// addresses beyond program memory. Loaded for a device, such a file fills the device's areas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/description.h"

namespace zembrix {

class DeviceCore;
class MemoryImage;

struct PicHexLayout {
  std::int64_t ids;                         // four user IDs from here
  std::int64_t config;                      // the configuration words from here
  int config_words;                         // 1 or 2
  std::int64_t eeprom;                      // data EEPROM, one byte per word, from here
  std::array<const char*, 2> config_types;  // the area types of the configuration words
};
// The mid-range parts (PIC12F629/675, PIC16F84A, 628A, 87xA): 2000h, 2007h, 2100h.
inline constexpr PicHexLayout kMidRangeHexLayout{0x2000, 0x2007, 1, 0x2100, {"CONFIG", ""}};
// The enhanced mid-range parts: 8000h, 8007h and 8008h, F000h (byte address 1E000h).
inline constexpr PicHexLayout kEnhancedHexLayout{0x8000, 0x8007, 2, 0xF000, {"CONFIG1", "CONFIG2"}};

// What a program-memory image in the toolchain's layout carries besides the program: only the words the
// file set (a word still holding the image's fill is none).
struct ToolchainSections {
  std::array<std::optional<std::uint16_t>, 2> config;
  std::optional<std::array<std::uint16_t, 4>> ids;  // absent words erased
  std::optional<std::vector<std::uint8_t>> eeprom;  // eeprom_bytes long, absent bytes FF
};
ToolchainSections ToolchainSectionsOf(const MemoryImage& code, const PicHexLayout& layout,
                                      std::int32_t eeprom_bytes);

// A configuration word as the toolchain wrote it (unimplemented bits 1) with the bits the area's parameters
// hold fixed (the same in every choice of a parameter, such as bits that read as 0) set as the part has
// them, so that it decodes and verifies as the chip will read it.
std::uint16_t ChipConfigValue(const TNodesData& nodes, const std::string& area_type,
                              std::uint16_t file_value);

// The load-time hook of the PIC families (DeviceCore::TakeFileSections): when the program-memory image
// reaches beyond program memory, its sections go to their areas (the configuration words and user IDs to
// the parameters, as chosen; the EEPROM bytes to the EEPROM image) and the image is cut back to program
// memory. Returns the areas that were filled.
std::vector<std::size_t> TakeToolchainSections(DeviceCore& core, const PicHexLayout& layout,
                                               std::int32_t eeprom_bytes, MemoryImage& code,
                                               MemoryImage& eeprom);

}  // namespace zembrix
