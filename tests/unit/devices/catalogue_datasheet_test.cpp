// The shipped catalogue held against the datasheets. One row per lock, fuse and configuration area of
// every device: the value its first choices must write (the factory setting, with every reserved and
// unused bit 1, the erased state) and what a Read of a chip holding it gets back. From the rows: the first
// choices encode the written value; decoding the read value selects every first choice; every choice's
// pattern can match some value of its area's width but not all of them (a pattern that matched every
// value would make the last choice win on any read).
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/device_classes.h"
#include "devices/parameters.h"
#include "devices/patterns.h"

namespace zembrix {
namespace {

struct AreaRow {
  const char* device;
  const char* area;                   // area type
  std::uint16_t written;              // what the first choices write
  std::optional<std::uint16_t> read;  // what a Read gives back from a chip holding it; none: not readable
};

// Unimplemented and unused bits are 1 in every value below. "x" bits of a read instruction's answer are
// taken as 1 (MISO idles high).
const AreaRow kRows[] = {
    // AVR in the socket: the programmer's lock-and-fuse byte (LB1 b7, LB2 b6, SPIEN b5, FSTRT b0).
    // AT90S2313 datasheet (0839), "Fuse Bits" and "Lock Bit Protection Modes": SPIEN programmed,
    // FSTRT unprogrammed, no lock.
    {"AT90S2313", "LOCKBITS", 0xFF, 0xDF},
    {"AT90S2313", "FUSES", 0xDF, 0xDF},
    // AT90S8515 datasheet (0841), the same two sections.
    {"AT90S8515", "LOCKBITS", 0xFF, 0xDF},
    {"AT90S8515", "FUSES", 0xDF, 0xDF},
    // ATmega8 datasheet (2486), tables "Lock Bit Byte", "Fuse High Byte", "Fuse Low Byte": lock FF (bits
    // 7:6 unused), fuses D9/E1. The byte "R 0 0 2" answers has no room for the two fuse bytes.
    {"ATmega8", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega8", "FUSES", 0xD9E1, std::nullopt},
    // ATmega16 datasheet (2466) and ATmega32 datasheet (2503), the same tables: fuses 99/E1 (JTAGEN and
    // OCDEN in the high byte).
    {"ATmega16", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega16", "FUSES", 0x99E1, std::nullopt},
    {"ATmega32", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega32", "FUSES", 0x99E1, std::nullopt},
    // ATmega8515 datasheet (2512), the same tables: fuses D9/E1 (S8515C in bit 7 of the high byte).
    {"ATmega8515", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega8515", "FUSES", 0xD9E1, std::nullopt},

    // PIC in the socket, the configuration word at 2007h (14 bits, erased 3FFF).
    // PIC16C84 datasheet (30445), "Configuration Word": CP bit 4, PWRTE bit 3, WDTE bit 2, FOSC bits 1:0.
    {"PIC16C84", "CONFIG", 0x3FFF, 0x3FFF},
    // PIC16F84A datasheet (35007), "Configuration Word": CP bits 13:4.
    {"PIC16F84A", "CONFIG", 0x3FFF, 0x3FFF},
    // PIC16F628A datasheet (40044), "Configuration Word" register; LVP (bit 7) is off in the first choice:
    // the programmer uses high voltage (erased 3FFF would enable it).
    {"PIC16F628A", "CONFIG", 0x3F7F, 0x3F7F},
    // PIC16F87XA datasheet (39582), "Configuration Word" register; LVP off as above.
    {"PIC16F876A", "CONFIG", 0x3F7F, 0x3F7F},
    {"PIC16F877A", "CONFIG", 0x3F7F, 0x3F7F},

    // AVR in circuit: written values are the second byte of "Write Lock Bits" (1111 1211) or "Write Fuse
    // Bits" (101x xxxx); read values the fourth byte of the area's read instruction.
    // AT90S1200 (0838), AT90S2313 (0839), AT90S8515 (0841), "Serial Programming Instruction Set": no
    // instruction reads the lock bits.
    {"AT90S1200_ICP", "LOCKBITS", 0xFF, std::nullopt},
    {"AT90S2313_ICP", "LOCKBITS", 0xFF, std::nullopt},
    {"AT90S8515_ICP", "LOCKBITS", 0xFF, std::nullopt},
    // AT90S4433 datasheet (1042), Table 35 "Serial Programming Instruction Set": Read Lock Bits gives
    // xxxx x21x; Write Fuse Bits 101[BODLEVEL][BODEN][CKSEL2..0]; Read Fuse Bits (0x50) gives
    // xx[SPIEN][BODLEVEL][BODEN][CKSEL2..0]. Shipped with CKSEL 010, BODLEVEL and BODEN unprogrammed.
    {"AT90S4433_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"AT90S4433_ICP", "FUSES", 0xBA, 0xDA},
    // AT90S8535 datasheet (1041), "Serial Programming Instruction Set": Read Lock and Fuse Bits gives
    // [LB1][LB2][SPIEN]x xxx[FSTRT]; Write Fuse Bits 101x xxx[FSTRT]. FSTRT unprogrammed when shipped.
    {"AT90S8535_ICP", "LOCKBITS", 0xFF, 0xDF},
    {"AT90S8535_ICP", "FUSES", 0xBF, 0xDF},

    // PIC in circuit, the configuration word as in the socket.
    {"PIC16F84A_ICP", "CONFIG", 0x3FFF, 0x3FFF},
    {"PIC16F628A_ICP", "CONFIG", 0x3F7F, 0x3F7F},
    {"PIC16F877A_ICP", "CONFIG", 0x3F7F, 0x3F7F},
    // PIC16F7X datasheet (30325), "Configuration Word" register (no LVP, no data EEPROM).
    {"PIC16F74_ICP", "CONFIG", 0x3FFF, 0x3FFF},
    {"PIC16F77_ICP", "CONFIG", 0x3FFF, 0x3FFF},
    // PIC12F629/675 datasheet (41190), "Configuration Word" register: bits 11:9 unimplemented, read as 0;
    // BG1:BG0 (13:12) erased 11.
    {"PIC12F629_ICP", "CONFIG", 0x31FF, 0x31FF},
    {"PIC12F675_ICP", "CONFIG", 0x31FF, 0x31FF},
    // Enhanced mid-range PIC in circuit, configuration words 1 and 2 at 8007h/8008h: erased, every bit 1
    // (unimplemented bits read as 1), low-voltage programming on. Each part's datasheet, "Configuration
    // Words".
    {"PIC12F1822_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC12F1822_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC12F1840_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC12F1840_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1823_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1823_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1825_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1825_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1827_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1827_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1829_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1829_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1847_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1847_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1454_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1454_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1455_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1455_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1459_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1459_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    {"PIC16F1938_ICP", "CONFIG1", 0x3FFF, 0x3FFF},
    {"PIC16F1938_ICP", "CONFIG2", 0x3FFF, 0x3FFF},
    // PIC18F K-series in circuit, one configuration byte per area (300000h-30000Dh): the unprogrammed
    // value of each byte as the part's datasheet gives it in "Configuration Registers" (and gputils'
    // device data); unimplemented bits read as 0 and are written as 0.
    {"PIC18F25K22_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F25K22_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F25K22_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F25K22_ICP", "CONFIG3H", 0xBF, 0xBF},
    {"PIC18F25K22_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F25K22_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F25K22_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F25K22_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F25K22_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F25K22_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F25K22_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F45K22_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F45K22_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F45K22_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F45K22_ICP", "CONFIG3H", 0xBF, 0xBF},
    {"PIC18F45K22_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F45K22_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F45K22_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F45K22_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F45K22_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F45K22_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F45K22_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F26K22_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F26K22_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F26K22_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F26K22_ICP", "CONFIG3H", 0xBF, 0xBF},
    {"PIC18F26K22_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F26K22_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F26K22_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F26K22_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F26K22_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F26K22_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F26K22_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F46K22_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F46K22_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F46K22_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F46K22_ICP", "CONFIG3H", 0xBF, 0xBF},
    {"PIC18F46K22_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F46K22_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F46K22_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F46K22_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F46K22_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F46K22_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F46K22_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F14K22_ICP", "CONFIG1H", 0x27, 0x27},
    {"PIC18F14K22_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F14K22_ICP", "CONFIG2H", 0x1F, 0x1F},
    {"PIC18F14K22_ICP", "CONFIG3H", 0x88, 0x88},
    {"PIC18F14K22_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F14K22_ICP", "CONFIG5L", 0x03, 0x03},
    {"PIC18F14K22_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F14K22_ICP", "CONFIG6L", 0x03, 0x03},
    {"PIC18F14K22_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F14K22_ICP", "CONFIG7L", 0x03, 0x03},
    {"PIC18F14K22_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F14K50_ICP", "CONFIG1L", 0x00, 0x00},
    {"PIC18F14K50_ICP", "CONFIG1H", 0x27, 0x27},
    {"PIC18F14K50_ICP", "CONFIG2L", 0x1F, 0x1F},
    {"PIC18F14K50_ICP", "CONFIG2H", 0x1F, 0x1F},
    {"PIC18F14K50_ICP", "CONFIG3H", 0x88, 0x88},
    {"PIC18F14K50_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F14K50_ICP", "CONFIG5L", 0x03, 0x03},
    {"PIC18F14K50_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F14K50_ICP", "CONFIG6L", 0x03, 0x03},
    {"PIC18F14K50_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F14K50_ICP", "CONFIG7L", 0x03, 0x03},
    {"PIC18F14K50_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F25K50_ICP", "CONFIG1L", 0x00, 0x00},
    {"PIC18F25K50_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F25K50_ICP", "CONFIG2L", 0x5F, 0x5F},
    {"PIC18F25K50_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F25K50_ICP", "CONFIG3H", 0xD3, 0xD3},
    {"PIC18F25K50_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F25K50_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F25K50_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F25K50_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F25K50_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F25K50_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F25K50_ICP", "CONFIG7H", 0x40, 0x40},
    {"PIC18F45K50_ICP", "CONFIG1L", 0x00, 0x00},
    {"PIC18F45K50_ICP", "CONFIG1H", 0x25, 0x25},
    {"PIC18F45K50_ICP", "CONFIG2L", 0x5F, 0x5F},
    {"PIC18F45K50_ICP", "CONFIG2H", 0x3F, 0x3F},
    {"PIC18F45K50_ICP", "CONFIG3H", 0xD3, 0xD3},
    {"PIC18F45K50_ICP", "CONFIG4L", 0x85, 0x85},
    {"PIC18F45K50_ICP", "CONFIG5L", 0x0F, 0x0F},
    {"PIC18F45K50_ICP", "CONFIG5H", 0xC0, 0xC0},
    {"PIC18F45K50_ICP", "CONFIG6L", 0x0F, 0x0F},
    {"PIC18F45K50_ICP", "CONFIG6H", 0xE0, 0xE0},
    {"PIC18F45K50_ICP", "CONFIG7L", 0x0F, 0x0F},
    {"PIC18F45K50_ICP", "CONFIG7H", 0x40, 0x40},

    // Page-mode AVR in circuit: each fuse byte and the lock byte are read and written as they stand.
    // ATmega8 (2486), ATmega16 (2466), ATmega32 (2503): tables "Lock Bit Byte", "Fuse High Byte", "Fuse
    // Low Byte".
    {"ATmega8_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega8_ICP", "LOWFUSE", 0xE1, 0xE1},
    {"ATmega8_ICP", "HIGHFUSE", 0xD9, 0xD9},
    {"ATmega16_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega16_ICP", "LOWFUSE", 0xE1, 0xE1},
    {"ATmega16_ICP", "HIGHFUSE", 0x99, 0x99},
    {"ATmega32_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega32_ICP", "LOWFUSE", 0xE1, 0xE1},
    {"ATmega32_ICP", "HIGHFUSE", 0x99, 0x99},
    // ATmega48/88/168 (2545), tables "Extended Fuse Byte", "Fuse High Byte", "Fuse Low Byte": the 48 has
    // SELFPRGEN in the extended byte, the 88 and 168 BOOTSZ and BOOTRST.
    {"ATmega48_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega48_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATmega48_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATmega48_ICP", "EXTFUSE", 0xFF, 0xFF},
    {"ATmega88_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega88_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATmega88_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATmega88_ICP", "EXTFUSE", 0xF9, 0xF9},
    {"ATmega168_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega168_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATmega168_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATmega168_ICP", "EXTFUSE", 0xF9, 0xF9},
    // ATmega328P (7810), the same tables: BOOTSZ and BOOTRST in the high byte, BODLEVEL in the extended.
    {"ATmega328P_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega328P_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATmega328P_ICP", "HIGHFUSE", 0xD9, 0xD9},
    {"ATmega328P_ICP", "EXTFUSE", 0xFF, 0xFF},
    // ATmega164P/324P/644P (8011), the same tables: JTAGEN programmed when shipped.
    {"ATmega644P_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATmega644P_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATmega644P_ICP", "HIGHFUSE", 0x99, 0x99},
    {"ATmega644P_ICP", "EXTFUSE", 0xFF, 0xFF},
    // ATtiny13A (8126), tables "Fuse Low Byte", "Fuse High Byte": SPIEN in the low byte.
    {"ATtiny13A_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny13A_ICP", "LOWFUSE", 0x6A, 0x6A},
    {"ATtiny13A_ICP", "HIGHFUSE", 0xFF, 0xFF},
    // ATtiny2313A/4313 (8246), tables "Fuse Low Byte", "Fuse High Byte", "Extended Fuse Byte".
    {"ATtiny2313A_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny2313A_ICP", "LOWFUSE", 0x64, 0x64},
    {"ATtiny2313A_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny2313A_ICP", "EXTFUSE", 0xFF, 0xFF},
    // ATtiny25/45/85 (2586) and ATtiny24/44/84 (8006), the same three tables.
    {"ATtiny25_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny25_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATtiny25_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny25_ICP", "EXTFUSE", 0xFF, 0xFF},
    {"ATtiny45_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny45_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATtiny45_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny45_ICP", "EXTFUSE", 0xFF, 0xFF},
    {"ATtiny85_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny85_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATtiny85_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny85_ICP", "EXTFUSE", 0xFF, 0xFF},
    {"ATtiny44_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny44_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATtiny44_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny44_ICP", "EXTFUSE", 0xFF, 0xFF},
    {"ATtiny84_ICP", "LOCKBITS", 0xFF, 0xFF},
    {"ATtiny84_ICP", "LOWFUSE", 0x62, 0x62},
    {"ATtiny84_ICP", "HIGHFUSE", 0xDF, 0xDF},
    {"ATtiny84_ICP", "EXTFUSE", 0xFF, 0xFF},
};

// The rows of the devices the shipped catalogue holds. A row of a device it does not hold is passed
// over (the check that every device has its rows still catches a misspelt name).
std::vector<AreaRow> ShippedRows();

// Which pattern each family writes with (the other families read and write with pattern 1).
PatternField WrittenPattern(const std::string& init_class) {
  if (init_class == kAvrSocketClass || init_class == kAvrIcpClass) return PatternField::kPattern2;
  return PatternField::kPattern1;
}

struct Shipped {
  DeviceCatalogue catalogue;
  std::map<std::string, DeviceDescription> devices;
};

const Shipped& ShippedDevices() {
  static const Shipped shipped = [] {
    Shipped s;
    std::vector<CatalogueError> errors;
    LoadCatalogueFiles({ZEMBRIX_CATALOGUE_DIR}, s.catalogue, errors);
    EXPECT_TRUE(errors.empty()) << FormatCatalogueErrors(errors);
    for (const std::string& section : s.catalogue.SectionNames()) {
      const std::string name = section.substr(5);
      DeviceDescription d;
      const auto error = ReadDescription(s.catalogue, name, d);
      EXPECT_FALSE(error) << name << " " << error->key << ": " << error->message;
      s.devices.emplace(name, std::move(d));
    }
    return s;
  }();
  return shipped;
}

std::vector<AreaRow> ShippedRows() {
  std::vector<AreaRow> rows;
  for (const AreaRow& row : kRows)
    if (ShippedDevices().devices.contains(row.device)) rows.push_back(row);
  return rows;
}

const TAreaData* AreaOf(const DeviceDescription& d, const std::string& type) {
  for (const TAreaData& area : d.Areas)
    if (area.AreaType == type) return &area;
  return nullptr;
}

// The parameters of an area type that have choices, in tree order.
std::vector<std::int32_t> ParamsOf(const TNodesData& nodes, const std::string& type) {
  std::vector<std::int32_t> params;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].IsParameter() && nodes[i].Area == type &&
        !ChoicesOf(nodes, static_cast<std::int32_t>(i)).empty())
      params.push_back(static_cast<std::int32_t>(i));
  return params;
}

TEST(CatalogueDatasheet, EveryParameterAreaOfEveryDeviceHasItsRow) {
  std::set<std::pair<std::string, std::string>> rows;
  for (const AreaRow& row : kRows)
    EXPECT_TRUE(rows.emplace(row.device, row.area).second) << row.device << " " << row.area << " twice";
  for (const AreaRow& row : ShippedRows())
    EXPECT_NE(AreaOf(ShippedDevices().devices.at(row.device), row.area), nullptr)
        << row.device << " has no area " << row.area;
  for (const auto& [name, d] : ShippedDevices().devices) {
    for (const TAreaData& area : d.Areas) {
      // The ID parameters hold texts (the signature, the PIC ID), and the calibration bytes are only shown:
      // neither is a value built from choices.
      if (area.Kind == AreaKind::akId || area.Kind == AreaKind::akCalibration ||
          ParamsOf(d.Nodes, area.AreaType).empty())
        continue;
      EXPECT_TRUE(rows.contains({name, area.AreaType}))
          << "no datasheet row for " << name << " " << area.AreaType;
    }
  }
}

TEST(CatalogueDatasheet, FirstChoicesWriteTheFactoryValueWithUnusedBitsOne) {
  for (const AreaRow& row : ShippedRows()) {
    const DeviceDescription& d = ShippedDevices().devices.at(row.device);
    const std::uint16_t written =
        EncodeParams(d.Nodes, row.area, WrittenPattern(d.InitClass), EncodingBase(d.Areas, row.area));
    EXPECT_EQ(written, row.written) << row.device << " " << row.area << ": " << std::hex << written;
  }
}

TEST(CatalogueDatasheet, ReadingTheFactoryValueSelectsEveryFirstChoice) {
  for (const AreaRow& row : ShippedRows()) {
    SCOPED_TRACE(std::string(row.device) + " " + row.area);
    const DeviceDescription& d = ShippedDevices().devices.at(row.device);
    const TAreaData* area = AreaOf(d, row.area);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Readable, row.read.has_value());
    if (!row.read) continue;
    // Start from the last choice of each parameter, so that a choice the value fails to match shows.
    TNodesData nodes = d.Nodes;
    for (std::int32_t param : ParamsOf(nodes, row.area))
      SelectChoice(nodes, param, ChoicesOf(nodes, param).back());
    DecodeParams(nodes, row.area, *row.read, PatternField::kPattern1);
    for (std::int32_t param : ParamsOf(nodes, row.area)) {
      const TNodeData& p = nodes[static_cast<std::size_t>(param)];
      EXPECT_EQ(p.Selected, ChoicesOf(nodes, param).front()) << p.Text;
      EXPECT_EQ(p.Origin, ValueOrigin::voRead) << p.Text;
    }
  }
}

TEST(CatalogueDatasheet, EveryChoiceMatchesSomeValuesOfItsAreaButNotAll) {
  for (const AreaRow& row : ShippedRows()) {
    const DeviceDescription& d = ShippedDevices().devices.at(row.device);
    const std::uint16_t values = WidthMask(AreaOf(d, row.area)->Width);
    for (std::int32_t param : ParamsOf(d.Nodes, row.area)) {
      for (std::int32_t c : ChoicesOf(d.Nodes, param)) {
        const std::string& pattern = d.Nodes[static_cast<std::size_t>(c)].Pattern1;
        const std::string where = std::string(row.device) + " " +
                                  d.Nodes[static_cast<std::size_t>(param)].Caption + " / " +
                                  d.Nodes[static_cast<std::size_t>(c)].Text + " [" + pattern + "]";
        // The value with the pattern's bits and 0 elsewhere matches it, if it is a value of the area.
        EXPECT_EQ(PatternApply(0, pattern) & ~values, 0)
            << where << ": a 1 beyond the area's bits never matches";
        EXPECT_NE(PatternMask(0, pattern) & values, 0) << where << ": matches every value";
      }
    }
  }
}

}  // namespace
}  // namespace zembrix
