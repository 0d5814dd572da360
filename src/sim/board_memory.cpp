// The chip-side rules of the simulated board's memories: widths, erased values, programming and erase.
#include "sim/board_memory.h"

#include <algorithm>

namespace zembrix {

namespace {

bool InRanges(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::uint32_t addr) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [addr](const auto& r) { return addr >= r.first && addr <= r.second; });
}

// The chip's own user ID words of a PIC16 sit here in its configuration space.
constexpr std::pair<std::uint32_t, std::uint32_t> kPicIdLocations{0x2000, 0x2003};

struct MemoryDefault {
  BoardFamily family;
  BoardMemory memory;
  int width;
};

// The memories a chip of each family has before its device's areas say more.
constexpr MemoryDefault kDefaultMemories[] = {
    {BoardFamily::kAvr, BoardMemory::kCode, 16},   {BoardFamily::kAvr, BoardMemory::kEeprom, 8},
    {BoardFamily::kPic, BoardMemory::kCode, 14},   {BoardFamily::kPic, BoardMemory::kEeprom, 8},
    {BoardFamily::kPic, BoardMemory::kConfig, 14}, {BoardFamily::kPic, BoardMemory::kId, 14},
    {BoardFamily::kEprom, BoardMemory::kCode, 8},
};

// A sample signature per family until a test or the user sets the chip's own (AVR: an ATmega8).
std::array<std::uint8_t, 3> DefaultSignature(BoardFamily family) {
  if (family == BoardFamily::kAvr) return {0x1E, 0x93, 0x07};
  return {0x00, 0x00, 0x00};
}

}  // namespace

std::uint16_t CellMask(int width) {
  if (width <= 0) return 0;
  if (width >= 16) return 0xFFFF;
  return static_cast<std::uint16_t>((1u << width) - 1);
}

void BoardMemoryStore::SetWidth(int width, std::uint16_t erased) {
  width_ = width;
  erased_ = erased;
  for (auto& cell : cells_) cell &= Mask();
}

std::uint16_t BoardMemoryStore::Cell(std::uint32_t addr) const {
  return addr < cells_.size() ? cells_[addr] : erased_;
}

void BoardMemoryStore::Program(std::uint32_t addr, std::uint16_t value, bool keep_zeros) {
  if (addr > kBoardMaxAddress) return;
  if (addr >= cells_.size()) cells_.resize(std::size_t{addr} + 1, erased_);
  std::uint16_t cell = value & Mask();
  if (keep_zeros) cell &= cells_[addr];
  cells_[addr] = cell;
}

bool BoardMemoryStore::Covers(std::uint32_t first, std::uint32_t last) const {
  if (first > last || last > kBoardMaxAddress) return false;
  if (ranges_.empty()) return true;
  // Ranges of one memory may touch or overlap; walk them until the span is used up.
  std::uint32_t next = first;
  bool advanced = true;
  while (advanced) {
    advanced = false;
    for (const auto& [lo, hi] : ranges_) {
      if (next >= lo && next <= hi) {
        if (hi >= last) return true;
        next = hi + 1;
        advanced = true;
      }
    }
  }
  return false;
}

void BoardMemoryStore::SetCells(std::vector<std::uint16_t> cells) {
  if (cells.size() > std::size_t{kBoardMaxAddress} + 1) cells.resize(std::size_t{kBoardMaxAddress} + 1);
  for (auto& cell : cells) cell &= Mask();
  cells_ = std::move(cells);
}

std::uint8_t ChipOnBoard::FuseLockByte() const {
  std::uint8_t combined = fuse_lock_base;
  for (const auto& [addr, value] : fuse_lock_cells)
    if (!fuse_word_cells.contains(addr)) combined &= static_cast<std::uint8_t>(value);
  return combined;
}

ChipOnBoard MakeErasedChip(BoardFamily family) {
  ChipOnBoard chip;
  for (const auto& d : kDefaultMemories) {
    if (d.family == family) chip.memories.emplace(d.memory, BoardMemoryStore(d.width, CellMask(d.width)));
  }
  chip.signature = DefaultSignature(family);
  if (family == BoardFamily::kPic) chip.id_ranges.push_back(kPicIdLocations);
  return chip;
}

void DescribeChip(ChipOnBoard& chip, BoardFamily family, const std::vector<BoardArea>& areas) {
  chip.described = true;
  chip.lock_ranges.clear();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> id_ranges;
  std::map<BoardMemory, std::vector<const BoardArea*>> by_memory;
  for (const auto& area : areas) {
    if (area.start_addr < 0 || area.end_addr < area.start_addr) continue;
    const auto first = static_cast<std::uint32_t>(area.start_addr);
    const auto last = std::min(static_cast<std::uint32_t>(area.end_addr), kBoardMaxAddress);
    const std::string& type = area.area_type;
    if (type == "CODE") {
      by_memory[BoardMemory::kCode].push_back(&area);
    } else if (type == "EEPROM" && family != BoardFamily::kEprom) {
      by_memory[BoardMemory::kEeprom].push_back(&area);
    } else if (family == BoardFamily::kPic && type == "CONFIG") {
      by_memory[BoardMemory::kConfig].push_back(&area);
    } else if (family == BoardFamily::kPic && type == "ID") {
      by_memory[BoardMemory::kId].push_back(&area);
      id_ranges.emplace_back(first, last);
    } else if (family == BoardFamily::kAvr && type == "LOCKBITS") {
      chip.lock_ranges.emplace_back(first, last);
    }
  }
  if (family == BoardFamily::kPic && !id_ranges.empty()) chip.id_ranges = id_ranges;
  for (auto& [memory, list] : by_memory) {
    const int width = list.front()->width > 0 ? std::min(list.front()->width, 16) : 8;
    auto [it, inserted] = chip.memories.try_emplace(memory, width, CellMask(width));
    BoardMemoryStore& store = it->second;
    store.SetWidth(width, CellMask(width));
    for (const BoardArea* area : list) {
      store.AddRange(static_cast<std::uint32_t>(area->start_addr),
                     std::min(static_cast<std::uint32_t>(area->end_addr), kBoardMaxAddress));
    }
  }
}

std::optional<BoardMemory> MemoryOfSelector(const ChipOnBoard& chip, BoardFamily family, int selector,
                                            std::uint32_t first) {
  std::optional<BoardMemory> memory;
  switch (selector) {
    case 0:
      memory = BoardMemory::kCode;
      break;
    case 1:
      memory = BoardMemory::kEeprom;
      break;
    case 2:
      if (family == BoardFamily::kAvr) return BoardMemory::kConfig;  // the lock and fuse cells
      if (family == BoardFamily::kPic)
        memory = InRanges(chip.id_ranges, first) ? BoardMemory::kId : BoardMemory::kConfig;
      break;
    default:
      break;
  }
  if (memory && !chip.memories.contains(*memory)) return std::nullopt;
  return memory;
}

WireFormat ReadFormat(BoardFamily family, BoardMemory memory, int width) {
  if (family == BoardFamily::kPic && (memory == BoardMemory::kEeprom || memory == BoardMemory::kId))
    return {4, false};
  return {2, width > 8};
}

WireFormat WriteFormat(BoardFamily family, BoardMemory memory, int width) {
  // The PIC's configuration word is written as one 4-digit value, though it is read as a byte pair.
  if (family == BoardFamily::kPic && memory == BoardMemory::kConfig) return {4, false};
  return ReadFormat(family, memory, width);
}

bool ProgramsZerosOnly(BoardFamily family, BoardMemory memory) {
  return memory == BoardMemory::kCode && (family == BoardFamily::kAvr || family == BoardFamily::kEprom);
}

void EraseChip(ChipOnBoard& chip, BoardFamily family) {
  for (auto& [memory, store] : chip.memories) store.Erase();
  if (family != BoardFamily::kAvr) return;
  if (chip.lock_ranges.empty()) {
    chip.fuse_lock_cells.clear();
    chip.fuse_word_cells.clear();
    return;
  }
  std::erase_if(chip.fuse_lock_cells,
                [&](const auto& cell) { return InRanges(chip.lock_ranges, cell.first); });
  std::erase_if(chip.fuse_word_cells,
                [&](std::uint32_t addr) { return !chip.fuse_lock_cells.contains(addr); });
}

}  // namespace zembrix
