// The chips the simulated programmer board holds, one per family: their memories (cells of up to 16 bits
// at addresses 0 to 0xFFFF), the AVR lock-and-fuse cells, and the signature. Pure data with the chip-side
// rules (widths, erased values, how programming changes a cell); the wire protocol lives in the board.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "sim/board_types.h"

namespace zembrix {

inline constexpr std::uint32_t kBoardMaxAddress = 0xFFFF;

// The n lowest bits set (n from 0 to 16).
std::uint16_t CellMask(int width);

// One memory: cells addressed from 0; cells never written read as the erased value. Without ranges the
// memory takes any address up to kBoardMaxAddress; once ranges are set (from the device's areas) only
// addresses inside one of them exist.
class BoardMemoryStore {
 public:
  BoardMemoryStore(int width = 8, std::uint16_t erased = 0xFF) : width_(width), erased_(erased) {}

  int Width() const { return width_; }
  std::uint16_t Mask() const { return CellMask(width_); }
  std::uint16_t Erased() const { return erased_; }
  void SetWidth(int width, std::uint16_t erased);

  std::uint16_t Cell(std::uint32_t addr) const;
  // Stores value (masked to the width) at addr; keep_zeros: programming can only clear bits (flash and
  // EPROM cells, which only an erase sets back to ones).
  void Program(std::uint32_t addr, std::uint16_t value, bool keep_zeros = false);
  void Erase() { cells_.clear(); }

  void AddRange(std::uint32_t first, std::uint32_t last) { ranges_.emplace_back(first, last); }
  bool HasRanges() const { return !ranges_.empty(); }
  // Whether every address from first to last exists.
  bool Covers(std::uint32_t first, std::uint32_t last) const;

  // The cells from 0 to the highest one written so far (for the state file).
  const std::vector<std::uint16_t>& Cells() const { return cells_; }
  void SetCells(std::vector<std::uint16_t> cells);

 private:
  int width_;
  std::uint16_t erased_;
  std::vector<std::uint16_t> cells_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges_;
};

// The chip of one family sitting in the board's socket.
struct ChipOnBoard {
  std::map<BoardMemory, BoardMemoryStore> memories;
  std::array<std::uint8_t, 3> signature{};
  // AVR: the lock and fuse values written since the last erase, by the first cell address of their
  // write. "R 0 0 2" answers one byte: fuse_lock_base AND every value written as one byte (each carries 1,
  // unprogrammed, in the bits that are not its own). A value written wider than a byte (the two fuse
  // bytes of an ATmega) is kept, and its address listed in fuse_word_cells, but has no place in the byte.
  std::map<std::uint32_t, std::uint16_t> fuse_lock_cells;
  std::set<std::uint32_t> fuse_word_cells;
  std::uint8_t fuse_lock_base = 0xFF;
  // AVR: the address ranges of the LOCKBITS areas (an erase clears them; fuses survive). Empty: an erase
  // clears every lock and fuse value.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> lock_ranges;
  // PIC: the ID location ranges of selector 2 (the rest of selector 2 is configuration memory).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> id_ranges;
  bool described = false;

  std::uint8_t FuseLockByte() const;
};

// A fresh, erased chip of a family with its default memories and signature.
ChipOnBoard MakeErasedChip(BoardFamily family);

// Fixes a chip's memories from the device's areas (widths, erased values, address ranges).
void DescribeChip(ChipOnBoard& chip, BoardFamily family, const std::vector<BoardArea>& areas);

// Which memory a block command with this selector (0 for none) and first address reaches on this chip;
// nullopt when the family has no such memory.
std::optional<BoardMemory> MemoryOfSelector(const ChipOnBoard& chip, BoardFamily family, int selector,
                                            std::uint32_t first);

// Value digits on the wire for a block read of a memory, and whether a cell wider than 8 bits travels as
// two values (high byte first) instead of one.
struct WireFormat {
  int digits = 2;
  bool byte_pairs = false;
};
WireFormat ReadFormat(BoardFamily family, BoardMemory memory, int width);
WireFormat WriteFormat(BoardFamily family, BoardMemory memory, int width);

// Whether programming a cell of this memory can only clear bits (AVR flash, EPROM).
bool ProgramsZerosOnly(BoardFamily family, BoardMemory memory);

// Chip erase: AVR flash, EEPROM and lock bits; PIC program memory, data EEPROM, configuration word and
// ID locations. EPROMs have no electrical erase (the caller refuses it).
void EraseChip(ChipOnBoard& chip, BoardFamily family);

}  // namespace zembrix
