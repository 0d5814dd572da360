// The PIC16 in-circuit algorithm table.
#include "devices/families/pic_icp_algorithms.h"

namespace zembrix {

namespace {

// Parts without a row of their own keep the code-protect erase and a word per cycle.
constexpr PicIcpAlgorithm kDefault{PicEraseKind::kCodeProtectPair, 1, -1, -1, 6, 6, 5, 20};
// Begin Erase/Programming cycles of up to 8 ms; the chip erase is given 20 ms.
constexpr PicIcpAlgorithm k16F84A{PicEraseKind::kCodeProtectPair, 1, -1, -1, 8, 8, 8, 20};
// No 1/7 erase pair: the two bulk erases, each self-timed; the address in configuration space makes the
// program-memory erase clear a code-protected chip, ID locations and configuration word included.
constexpr PicIcpAlgorithm k16F62xA{PicEraseKind::kBulkSelfTimed, 1, -1, -1, 8, 8, 8, 10};
// The PIC12F629/675 erase as the 16F62xA does; each program-memory word, EEPROM byte and configuration word
// is one self-timed erase-and-program cycle.
constexpr PicIcpAlgorithm k12F6xx{PicEraseKind::kBulkSelfTimed, 1, -1, -1, 6, 6, 6, 10};
// Eight write latches per program-memory row, Begin Programming Only (24) ended by End Programming (23)
// after a chip erase (31).
constexpr PicIcpAlgorithm k16F87xA{PicEraseKind::kChipErase, 8, 24, 23, 4, 8, 8, 10};
// Programming only clears bits: Begin Programming (8), End Programming (14); the bulk erase alone.
constexpr PicIcpAlgorithm k16F7x{PicEraseKind::kBulkProgramOnly, 1, 8, 14, 6, 6, 6, 30};

struct NamedAlgorithm {
  std::string_view part;
  const PicIcpAlgorithm& algorithm;
};
constexpr NamedAlgorithm kByPart[] = {
    {"PIC16F84A", k16F84A},   {"PIC16F627A", k16F62xA}, {"PIC16F628A", k16F62xA}, {"PIC16F648A", k16F62xA},
    {"PIC12F629", k12F6xx},   {"PIC12F675", k12F6xx},   {"PIC16F873A", k16F87xA}, {"PIC16F874A", k16F87xA},
    {"PIC16F876A", k16F87xA}, {"PIC16F877A", k16F87xA},
};

}  // namespace

const PicIcpAlgorithm& PicIcpAlgorithmFor(std::string_view device_name) {
  for (const NamedAlgorithm& row : kByPart)
    if (device_name.substr(0, row.part.size()) == row.part) return row.algorithm;
  // Every PIC16F7x shares one document (the same test that sets Pic16F7Mode).
  if (device_name.find("PIC16F7") != std::string_view::npos) return k16F7x;
  return kDefault;
}

}  // namespace zembrix
