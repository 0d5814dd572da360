// The PIC16 parts the in-circuit model can be, as their programming datasheets give them: memory
// sizes, the device ID word, the configuration word's implemented and code-protect bits, and whether
// the flash is programmed without an erase (the PIC16F7x).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

struct PicPart {
  std::string_view name;
  std::int32_t code_words;
  std::int32_t eeprom_bytes;  // 0: no data EEPROM
  std::uint16_t device_id;    // read at 0x2006 (revision bits 0)
  // Bits of the configuration word (0x2007) that exist; the others read as 1.
  std::uint16_t config_implemented;
  // Configuration bits that protect program memory / data memory when any of them is 0.
  std::uint16_t code_protect_bits;
  std::uint16_t data_protect_bits;
  // PIC16F7x: Begin Programming (8) only clears bits, End Programming (14) follows it, and Bulk Erase (9)
  // followed by 8 is the only erase.
  bool programming_only;
};

inline constexpr std::array<PicPart, 5> kPicParts{{
    // CP bits 13..4 (all copies of one protection bit), PWRTE, WDTE, FOSC1:0.
    {"PIC16F84A", 1024, 64, 0x0560, 0x3FFF, 0x3FF0, 0x0000, false},
    // CP 13, CPD 8, LVP 7, BOREN 6, MCLRE 5, FOSC2 4, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F628A", 2048, 128, 0x1060, 0x21FF, 0x2000, 0x0100, false},
    // CP 13, DEBUG 11, WRT1:0 10:9, CPD 8, LVP 7, BOREN 6, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F877A", 8192, 256, 0x0E20, 0x2FCF, 0x2000, 0x0100, false},
    // BOREN 6, CP 4, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F74", 4096, 0, 0x0620, 0x005F, 0x0010, 0x0000, true},
    {"PIC16F77", 8192, 0, 0x0660, 0x005F, 0x0010, 0x0000, true},
}};

std::optional<PicPart> FindPicPart(std::string_view name);

}  // namespace zembrix
