// The page-mode AVR part table.
#include "sim/chips/avr_page_parts.h"

namespace zembrix {
namespace {

constexpr AvrFuseBit kNone{};
constexpr AvrFuseBit Low(int bit) {
  return {0, static_cast<std::int8_t>(bit)};
}
constexpr AvrFuseBit High(int bit) {
  return {1, static_cast<std::int8_t>(bit)};
}

// Calibration bytes read 0x9C, 0x9D, ... (a value near the middle of the oscillator's range).
constexpr AvrPagePart kParts[] = {
    // clang-format off
    // Columns: flash words, page words, EEPROM bytes, EEPROM page bytes (0: byte writes only), signature,
    // calibration bytes, fuses as shipped and implemented fuse bits (low, high, extended), implemented
    // lock bits, Poll RDY/BSY, where RSTDISBL, DWEN, SPIEN and EESAVE sit, and the self-timed cycles in
    // microseconds (flash page, EEPROM, chip erase, fuse or lock byte).
    // name         flash  page  eeprom  pg   signature          cal   fuses               fuse bits          lock  polls  rstdisbl dwen     spien    eesave   flash  eeprom  erase  fuse
    // ATmega8/16/32: no extended fuse, no Poll RDY/BSY, EEPROM written byte by byte; four calibration
    // bytes (1, 2, 4, 8 MHz). ATmega16/32 have JTAG instead of RSTDISBL.
    {"ATmega8",      4096,   32,    512,  0, {0x1E, 0x93, 0x07},   4, {0xE1, 0xD9, 0xFF}, {0xFF, 0xFF, 0x00}, 0x3F, false, High(7), kNone,   High(5), High(3),  4500,   9000,  9000, 4500},
    {"ATmega16",     8192,   64,    512,  0, {0x1E, 0x94, 0x03},   4, {0xE1, 0x99, 0xFF}, {0xFF, 0xFF, 0x00}, 0x3F, false, kNone,   kNone,   High(5), High(3),  4500,   9000,  9000, 4500},
    {"ATmega32",    16384,   64,   1024,  0, {0x1E, 0x95, 0x02},   4, {0xE1, 0x99, 0xFF}, {0xFF, 0xFF, 0x00}, 0x3F, false, kNone,   kNone,   High(5), High(3),  4500,   9000,  9000, 4500},
    // ATmega48/88/168/328P: RSTDISBL, DWEN, SPIEN, WDTON, EESAVE in the high byte.
    {"ATmega48",     2048,   32,    256,  4, {0x1E, 0x92, 0x05},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   3600,  9000, 4500},
    {"ATmega88",     4096,   32,    512,  4, {0x1E, 0x93, 0x0A},   1, {0x62, 0xDF, 0xF9}, {0xFF, 0xFF, 0x07}, 0x3F, true,  High(7), High(6), High(5), High(3),  4500,   3600,  9000, 4500},
    {"ATmega168",    8192,   64,    512,  4, {0x1E, 0x94, 0x06},   1, {0x62, 0xDF, 0xF9}, {0xFF, 0xFF, 0x07}, 0x3F, true,  High(7), High(6), High(5), High(3),  4500,   3600,  9000, 4500},
    {"ATmega328P",  16384,   64,   1024,  4, {0x1E, 0x95, 0x0F},   1, {0x62, 0xD9, 0xFF}, {0xFF, 0xFF, 0x07}, 0x3F, true,  High(7), High(6), High(5), High(3),  4500,   3600,  9000, 4500},
    // ATmega644P: JTAG and OCDEN in the high byte, no RSTDISBL and no debugWIRE.
    {"ATmega644P",  32768,  128,   2048,  8, {0x1E, 0x96, 0x0A},   1, {0x62, 0x99, 0xFF}, {0xFF, 0xFF, 0x07}, 0x3F, true,  kNone,   kNone,   High(5), High(3),  4500,   9000,  9000, 4500},
    // ATtiny13A: SPIEN, EESAVE in the low byte; DWEN, RSTDISBL in the high byte; 9.6 and 4.8 MHz
    // calibration.
    {"ATtiny13A",     512,   16,     64,  4, {0x1E, 0x90, 0x07},   2, {0x6A, 0xFF, 0xFF}, {0xFF, 0x1F, 0x00}, 0x03, true,  High(0), High(3), Low(7),  Low(6),   4500,   4000,  4000, 4500},
    // ATtiny2313A: DWEN, EESAVE, SPIEN, WDTON, BODLEVEL, RSTDISBL in the high byte; 8 and 4 MHz
    // calibration.
    {"ATtiny2313A",  1024,   16,    128,  4, {0x1E, 0x91, 0x0A},   2, {0x64, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(0), High(7), High(5), High(6),  4500,   4000,  9000, 4500},
    // ATtiny25/45/85 and 44/84: RSTDISBL, DWEN, SPIEN, WDTON, EESAVE, BODLEVEL in the high byte.
    {"ATtiny25",     1024,   16,    128,  4, {0x1E, 0x91, 0x08},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   4000,  9000, 4500},
    {"ATtiny45",     2048,   32,    256,  4, {0x1E, 0x92, 0x06},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   4000,  9000, 4500},
    {"ATtiny85",     4096,   32,    512,  4, {0x1E, 0x93, 0x0B},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   4000,  9000, 4500},
    {"ATtiny44",     2048,   32,    256,  4, {0x1E, 0x92, 0x07},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   4000,  9000, 4500},
    {"ATtiny84",     4096,   32,    512,  4, {0x1E, 0x93, 0x0C},   1, {0x62, 0xDF, 0xFF}, {0xFF, 0xFF, 0x01}, 0x03, true,  High(7), High(6), High(5), High(3),  4500,   4000,  9000, 4500},
    // clang-format on
};

}  // namespace

std::optional<AvrPagePart> FindAvrPagePart(std::string_view name) {
  for (const AvrPagePart& part : kParts)
    if (part.name == name) return part;
  return std::nullopt;
}

}  // namespace zembrix
