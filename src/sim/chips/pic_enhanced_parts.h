// The enhanced mid-range PIC parts (PIC12F1xxx/PIC16F1xxx) the in-circuit model can be, as their memory
// programming documents give them: memory sizes, the device ID and where the silicon revision is kept,
// which configuration bits exist and protect what, the program-memory write latches and erase rows, and
// how long each self-timed cycle and the programming-mode entry take.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

// Where the silicon revision is: in bits 4:0 of the device ID word (8006h), or in a word of its own at
// 8005h with all 14 bits of 8006h the device's.
enum class PicRevisionPlace { kDeviceIdLowBits, kRevisionWord };

struct PicEnhancedPart {
  std::string_view name;
  std::int32_t code_words;
  std::int32_t eeprom_bytes;  // 0: no data EEPROM (the commands for it do nothing)
  std::uint16_t device_id;    // at 8006h, revision bits 0
  PicRevisionPlace revision_place;
  std::uint16_t revision;  // what the revision bits or word read
  // Bits of the two configuration words (8007h, 8008h) that exist; the others read as 1.
  std::array<std::uint16_t, 2> config_implemented;
  // Program-memory words one programming cycle writes from the latches, and words one row erase clears.
  std::int32_t latch_words;
  std::int32_t erase_row_words;
  // Times, in microseconds, each as long as the document allows (a chip at its slowest): MCLR low before
  // the first clock of the key, an internally timed program-memory row, a configuration word or user ID,
  // a data EEPROM byte, a bulk erase and a row erase.
  std::int32_t entry_hold_us;
  std::int32_t program_us;
  std::int32_t config_us;
  std::int32_t eeprom_us;
  std::int32_t bulk_erase_us;
  std::int32_t row_erase_us;
};

// Configuration word 1: code protection of program memory (CP, bit 7) and data memory (CPD, bit 8), each
// on when 0. Configuration word 2: low-voltage programming (LVP, bit 13), erased on.
inline constexpr std::uint16_t kPicEnhancedCp = 0x0080;
inline constexpr std::uint16_t kPicEnhancedCpd = 0x0100;
inline constexpr std::uint16_t kPicEnhancedLvp = 0x2000;

inline constexpr std::array<PicEnhancedPart, 11> kPicEnhancedParts{{
    {"PIC12F1822",
     2048,
     256,
     0x2700,
     PicRevisionPlace::kDeviceIdLowBits,
     0x09,
     {0x3FFF, 0x3703},
     16,
     16,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC12F1840",
     4096,
     256,
     0x1B80,
     PicRevisionPlace::kDeviceIdLowBits,
     0x04,
     {0x3FFF, 0x3703},
     32,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1823",
     2048,
     256,
     0x2720,
     PicRevisionPlace::kDeviceIdLowBits,
     0x09,
     {0x3FFF, 0x3703},
     16,
     16,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1825",
     8192,
     256,
     0x2760,
     PicRevisionPlace::kDeviceIdLowBits,
     0x03,
     {0x3FFF, 0x3703},
     32,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1827",
     4096,
     256,
     0x27A0,
     PicRevisionPlace::kDeviceIdLowBits,
     0x05,
     {0x3FFF, 0x3703},
     8,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1829",
     8192,
     256,
     0x27E0,
     PicRevisionPlace::kDeviceIdLowBits,
     0x03,
     {0x3FFF, 0x3703},
     32,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1847",
     8192,
     256,
     0x1480,
     PicRevisionPlace::kDeviceIdLowBits,
     0x02,
     {0x3FFF, 0x3703},
     32,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
    {"PIC16F1454",
     8192,
     0,
     0x3020,
     PicRevisionPlace::kRevisionWord,
     0x2002,
     {0x3EFF, 0x3FF3},
     32,
     32,
     250,
     2500,
     5000,
     0,
     5000,
     2500},
    {"PIC16F1455",
     8192,
     0,
     0x3021,
     PicRevisionPlace::kRevisionWord,
     0x2002,
     {0x3EFF, 0x3FF3},
     32,
     32,
     250,
     2500,
     5000,
     0,
     5000,
     2500},
    {"PIC16F1459",
     8192,
     0,
     0x3023,
     PicRevisionPlace::kRevisionWord,
     0x2002,
     {0x3EFF, 0x2FF3},
     32,
     32,
     250,
     2500,
     5000,
     0,
     5000,
     2500},
    {"PIC16F1938",
     16384,
     256,
     0x2300,
     PicRevisionPlace::kDeviceIdLowBits,
     0x06,
     {0x3FFF, 0x3733},
     8,
     32,
     250,
     2500,
     5000,
     5000,
     5000,
     2500},
}};

std::optional<PicEnhancedPart> FindPicEnhancedPart(std::string_view name);

}  // namespace zembrix
