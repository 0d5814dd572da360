// The AVR parts the in-circuit model can be, as their datasheets give them: memory sizes, signature and
// which lock and fuse instructions their serial programming interface knows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

enum class AvrLockRead {
  kNone,          // no read of the lock or fuse bits in the serial interface
  kLockAndFuses,  // 0x58 "Read Lock and Fuse Bits": L1 L2 SPIEN and the fuse bits 4..0
  kSeparate,      // 0x58 "Read Lock Bits": xxxx x21x; 0x50 "Read Fuse Bits": xx SPIEN and the fuse bits 4..0
};

struct AvrPart {
  std::string_view name;
  std::int32_t flash_words;
  std::int32_t eeprom_bytes;
  std::array<std::uint8_t, 3> signature;
  // What the lock and fuse reads give ('0' = programmed). Instructions a part lacks leave MISO high through
  // the read, so they read 0xFF.
  AvrLockRead lock_read;
  // Fuse bits (of 4..0) that "Write Fuse Bits" (0xAC, 101x xxxx) sets; 0 when the part has no such
  // instruction. The same positions as in the read byte.
  std::uint8_t writable_fuses;
  // The fuse bits 4..0 as shipped (unimplemented bits read as 1).
  std::uint8_t factory_fuses;
  // Whether the chip echoes the bytes of an instruction (0x53 during a Programming Enable's third byte).
  // The AT90S1200 echoes nothing: MISO stays low outside the data of a read.
  bool echoes = true;
  // The self-timed cycle of a lock or fuse write, in microseconds (0: taken at once).
  std::int32_t fuse_us = 0;
};

inline constexpr std::array<AvrPart, 5> kAvrParts{{
    {"AT90S1200", 512, 64, {0x1E, 0x90, 0x01}, AvrLockRead::kNone, 0x00, 0x1F, false},
    {"AT90S2313", 1024, 128, {0x1E, 0x91, 0x01}, AvrLockRead::kNone, 0x00, 0x1F},
    // BODLEVEL (4), BODEN (3), CKSEL2..0; shipped with CKSEL = 010.
    {"AT90S4433", 2048, 256, {0x1E, 0x92, 0x03}, AvrLockRead::kSeparate, 0x1F, 0x1A, true, 10000},
    {"AT90S8515", 4096, 512, {0x1E, 0x93, 0x01}, AvrLockRead::kNone, 0x00, 0x1F},
    // FSTRT (0), unprogrammed when shipped.
    {"AT90S8535", 4096, 512, {0x1E, 0x93, 0x03}, AvrLockRead::kLockAndFuses, 0x01, 0x1F, true, 10000},
}};

std::optional<AvrPart> FindAvrPart(std::string_view name);

}  // namespace zembrix
