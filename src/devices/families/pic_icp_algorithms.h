// How each PIC16 part is erased and programmed in circuit, and how long each of its cycles may take (the
// longest time the part's own programming document allows, in milliseconds): the family routines follow this
// table, so a part whose algorithm differs is one row here, not a branch in the routines.
#pragma once

#include <string_view>

namespace zembrix {

enum class PicEraseKind {
  kCodeProtectPair,  // Load Configuration 3FFF, to 2007h, 1, 7, 8, wait, 1, 7 (clears a protected chip)
  kBulkSelfTimed,    // Load Configuration 3FFF, Bulk Erase Program Memory, wait, Bulk Erase Data Memory, wait
  kChipErase,        // Load Configuration 3FFF, Chip Erase, wait
  kBulkProgramOnly,  // Bulk Erase Program Memory, wait (no data memory; clears the configuration word)
};

struct PicIcpAlgorithm {
  PicEraseKind erase;
  // Program-memory words one programming cycle takes from the write latches (1: word by word).
  int latch_words;
  // The programming-only command and the End Programming that must follow it (-1: the part times its
  // cycles itself and program memory is written with Begin Erase/Programming).
  int program_only;
  int end_programming;
  // Longest cycle times: a program-memory word or latch row programmed after the erase, a data EEPROM
  // byte, a configuration or ID word (also a latch row erased and programmed in one cycle, when the
  // Write did not erase first), and one erase step.
  int program_ms;
  int eeprom_ms;
  int config_ms;
  int erase_ms;
};

// The row for a device name (the default row, the family's original algorithm, for unknown parts).
const PicIcpAlgorithm& PicIcpAlgorithmFor(std::string_view device_name);

}  // namespace zembrix
