// Reading and writing the chip state files.
#include "sim/chips/chip_state_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sim/board_state.h"
#include "text/bounded_file.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {

namespace {

constexpr const char* kMagic = "zembrix-chip 1";

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace

std::string FormatChipState(const ChipState& state) {
  std::string text = std::string(kMagic) + "\npart " + state.part + "\n";
  for (const auto& [name, cells] : state.arrays) {
    text += name + " " + std::to_string(cells.size()) + "\n";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      AppendHex(text, cells[i], 4);
      text += (i % 16 == 15 || i + 1 == cells.size()) ? '\n' : ' ';
    }
  }
  return text;
}

ChipState ParseChipState(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  auto next_line = [&]() -> bool {
    if (!std::getline(in, line)) return false;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };
  auto bad = [&](const char* why) { Fail("chip state, line " + std::to_string(line_number) + ": " + why); };

  if (!next_line() || line != kMagic) bad("not a chip state file");
  ChipState state;
  if (!next_line() || line.rfind("part ", 0) != 0) bad("the part name is missing");
  state.part = line.substr(5);
  while (next_line()) {
    if (line.empty()) continue;
    std::istringstream header(line);
    std::string name;
    long long count = -1;
    if (!(header >> name >> count) || count < 0 || count > (1 << 24)) bad("expected a memory name and size");
    std::vector<std::uint16_t> cells;
    cells.reserve(static_cast<std::size_t>(count));
    while (static_cast<long long>(cells.size()) < count) {
      if (!next_line()) bad("the file ends inside a memory");
      std::istringstream values(line);
      std::string word;
      while (values >> word) {
        const auto cell = ParseHexDigits(word, 4);
        if (!cell) bad("a cell is not 1 to 4 hexadecimal digits");
        cells.push_back(static_cast<std::uint16_t>(*cell));
      }
    }
    if (static_cast<long long>(cells.size()) != count) bad("more cells than the memory's size");
    if (!state.arrays.emplace(name, std::move(cells)).second) bad("a memory is given twice");
  }
  return state;
}

void WriteChipStateFile(const std::filesystem::path& file, const ChipState& state) {
  WriteStateFileAtomically(file, FormatChipState(state), "chip state");
}

std::optional<ChipState> ReadChipStateFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  const std::string text = ReadBoundedFile(file, kMostStateFileBytes, TrMark("chip state file"));
  try {
    return ParseChipState(text);
  } catch (const std::runtime_error& e) {
    Fail(file.string() + ": " + e.what());
  }
}

std::optional<ChipState> ReadChipStateFileFor(const std::filesystem::path& file, std::string_view part) {
  std::optional<ChipState> state = ReadChipStateFile(file);
  if (state && state->part != part) {
    Fail(file.string() + " holds the chip " + state->part + ", not " + std::string(part));
  }
  return state;
}

void TakeChipArray(const ChipState& state, const std::string& name, std::vector<std::uint16_t>& memory) {
  const auto it = state.arrays.find(name);
  if (it == state.arrays.end()) Fail("chip state: the memory \"" + name + "\" is missing");
  if (it->second.size() != memory.size()) {
    Fail("chip state: the memory \"" + name + "\" holds " + std::to_string(it->second.size()) +
         " cells, the chip " + std::to_string(memory.size()));
  }
  memory = it->second;
}

}  // namespace zembrix
