// The PIC16 parts the in-circuit model can be, as their programming documents give them: memory
// sizes, the device ID word, the configuration word's implemented and code-protect bits, which command
// table the part obeys, its program-memory write latches and how long its self-timed cycles last.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zembrix {

// The command tables the parts obey (commands outside a part's table do nothing).
enum class PicCommandSet {
  // 0 2 3 4 5 6; 8 Begin Erase/Programming (one word, self-timed); 24 Begin Programming Only; 9 and 11
  // Bulk Erase Program/Data Memory, carried out by the 8 that follows; the pair 1, 7 then 8 erases the
  // whole chip, code-protected or not.
  k16F84A,
  // 0 2 3 4 5 6; 8 and 24 as on the 16F84A; 9 and 11 are self-timed on their own (9 with the address in
  // configuration space also clears the ID locations and the configuration word, protection included).
  // There is no 1/7 pair.
  k16F62xA,
  // 0 2 3 4 5 6; program memory is written a row of write latches at a time: Load Data fills the latch
  // the address counter's low bits select, 8 erases the row and programs it (self-timed), 24 programs it
  // without an erase and lasts until End Programming (23). Data memory and configuration words take 8.
  // 9, 11 and 31 (Chip Erase: everything) are self-timed.
  k16F87xA,
  // 0 2 4 6; 8 Begin Programming only clears bits and lasts until End Programming (14); 9 Bulk Erase
  // Program Memory is self-timed and also clears the configuration word.
  k16F7x,
  // As the 16F62xA without Begin Programming Only (24): 8 erases and programs one word (self-timed), 9
  // with the address in configuration space also clears the ID locations and the whole configuration
  // word, band-gap calibration bits included; program memory's last word holds the factory oscillator
  // calibration, which the erase clears like any other word.
  k12F6xx,
};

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
  PicCommandSet commands;
  // Program-memory words one programming cycle writes (1: one word, from one latch).
  std::int32_t latch_words;
  // The self-timed cycles, in microseconds, each as long as the part's document allows it to take (a chip
  // at its slowest): an erase-and-program cycle (a word, a latch row, a data byte or a configuration
  // word), a programming-only cycle, and a bulk or chip erase.
  std::int32_t erase_program_us;
  std::int32_t program_only_us;
  std::int32_t erase_us;
  // Configuration bits that are not implemented and read as 0 (the others read as 1).
  std::uint16_t config_reads_zero = 0;
  // The factory calibration a new chip holds: the word at calibration_word (-1: none; a RETLW k) and the
  // configuration bits calibration_bits with the value factory_bits.
  std::int32_t calibration_word = -1;
  std::uint16_t factory_calibration_word = 0x3FFF;
  std::uint16_t calibration_bits = 0;
  std::uint16_t factory_bits = 0;
};

inline constexpr std::array<PicPart, 7> kPicParts{{
    // CP bits 13..4 (all copies of one protection bit), PWRTE, WDTE, FOSC1:0.
    {"PIC16F84A", 1024, 64, 0x0560, 0x3FFF, 0x3FF0, 0x0000, PicCommandSet::k16F84A, 1, 8000, 8000, 10000},
    // CP 13, CPD 8, LVP 7, BOREN 6, MCLRE 5, FOSC2 4, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F628A", 2048, 128, 0x1060, 0x21FF, 0x2000, 0x0100, PicCommandSet::k16F62xA, 1, 8000, 8000, 10000},
    // CP 13, DEBUG 11, WRT1:0 10:9, CPD 8, LVP 7, BOREN 6, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F877A", 8192, 256, 0x0E20, 0x2FCF, 0x2000, 0x0100, PicCommandSet::k16F87xA, 8, 8000, 4000, 10000},
    // BOREN 6, CP 4, PWRTE 3, WDTE 2, FOSC1:0.
    {"PIC16F74", 4096, 0, 0x0620, 0x005F, 0x0010, 0x0000, PicCommandSet::k16F7x, 1, 1000, 1000, 30000},
    {"PIC16F77", 8192, 0, 0x0660, 0x005F, 0x0010, 0x0000, PicCommandSet::k16F7x, 1, 1000, 1000, 30000},
    // BG1:BG0 13:12, CPD 8, CP 7, BOREN 6, MCLRE 5, PWRTE 4, WDTE 3, FOSC2:0; bits 11:9 read as 0. The
    // factory calibration here is one such chip's: RETLW 80h and band gap 10.
    {"PIC12F629", 1024, 128, 0x0F80, 0x31FF, 0x0080, 0x0100, PicCommandSet::k12F6xx, 1, 6000, 6000, 10000,
     0x0E00, 0x3FF, 0x3480, 0x3000, 0x2000},
    {"PIC12F675", 1024, 128, 0x0FC0, 0x31FF, 0x0080, 0x0100, PicCommandSet::k12F6xx, 1, 6000, 6000, 10000,
     0x0E00, 0x3FF, 0x3480, 0x3000, 0x2000},
}};

std::optional<PicPart> FindPicPart(std::string_view name);

}  // namespace zembrix
