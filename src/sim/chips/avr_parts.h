// The AVR parts the in-circuit model can be, as their datasheets give them: memory sizes, signature and
// which lock and fuse instructions their serial programming interface knows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

struct AvrPart {
  std::string_view name;
  std::int32_t flash_words;
  std::int32_t eeprom_bytes;
  std::array<std::uint8_t, 3> signature;
  // "Read Lock and Fuse Bits" (0x58): byte 4 is L1 L2 SPIEN and the fuse bits 4..0 ('0' = programmed).
  // Parts without it leave MISO high through the read, so it reads 0xFF.
  bool reads_lock_and_fuses;
  // Fuse bits (of 4..0) that "Write Fuse Bits" (0xAC, 101x xxxx) sets; 0 when the part has no such
  // instruction. The same positions as in the read byte.
  std::uint8_t writable_fuses;
  // The fuse bits 4..0 as shipped (unimplemented bits read as 1).
  std::uint8_t factory_fuses;
};

inline constexpr std::array<AvrPart, 5> kAvrParts{{
    {"AT90S1200", 512, 64, {0x1E, 0x90, 0x01}, false, 0x00, 0x1F},
    {"AT90S2313", 1024, 128, {0x1E, 0x91, 0x01}, false, 0x00, 0x1F},
    // BODLEVEL (4), BODEN (3), CKSEL2..0; shipped with CKSEL = 010.
    {"AT90S4433", 2048, 256, {0x1E, 0x92, 0x03}, true, 0x1F, 0x1A},
    {"AT90S8515", 4096, 512, {0x1E, 0x93, 0x01}, false, 0x00, 0x1F},
    // FSTRT (0), unprogrammed when shipped.
    {"AT90S8535", 4096, 512, {0x1E, 0x93, 0x03}, true, 0x01, 0x1F},
}};

std::optional<AvrPart> FindAvrPart(std::string_view name);

}  // namespace zembrix
