// The page-mode AVR parts (ATmega and ATtiny with a flash page buffer) the in-circuit model can be, as
// their datasheets give them: memory and page sizes, signature, calibration bytes, fuse bytes as shipped,
// where the fuses that matter to serial programming sit, and the self-timed write cycles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

// A fuse bit: byte 0 low, 1 high, 2 extended; byte -1 when the part has no such fuse.
struct AvrFuseBit {
  std::int8_t byte = -1;
  std::int8_t bit = 0;
};

struct AvrPagePart {
  std::string_view name;
  std::int32_t flash_words;
  std::int32_t page_words;
  std::int32_t eeprom_bytes;
  std::int32_t eeprom_page;  // bytes of the EEPROM page buffer; 0 when the part writes EEPROM bytes only
  std::array<std::uint8_t, 3> signature;
  std::int32_t calibration_bytes;
  std::array<std::uint8_t, 3> factory_fuses;  // low, high, extended as shipped (unused bits 1)
  std::array<std::uint8_t, 3> fuse_bits;      // the implemented bits of each byte (0 for a missing byte)
  std::uint8_t lock_bits;                     // the implemented lock bits
  bool polls;                                 // knows Poll RDY/BSY
  AvrFuseBit rstdisbl, dwen, spien, eesave;
  // Self-timed cycles: a flash page, an EEPROM byte or page, the chip erase, a fuse or lock byte.
  std::int32_t flash_us, eeprom_us, erase_us, fuse_us;
};

std::optional<AvrPagePart> FindAvrPagePart(std::string_view name);

}  // namespace zembrix
