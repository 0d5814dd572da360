// Text form of the simulated board's chips, and the atomic write of the state file.
//
//   zembrix-board-state 1
//   chip 3                      family number
//   signature 1E9307
//   fuse-lock-base FF
//   fuse-lock 0000 00FC         address and value of a lock or fuse byte written
//   fuse-word 0001 D9E1         address and value of a fuse value written wider than a byte
//   memory 0 16 FFFF 4096       memory number, width, erased value, cell count; then the cells, in
//   FFFF FFFF ...               lines of up to 16 four-digit hex values
//   end
#include "sim/board_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "text/hex_digits.h"

#include "text/bounded_file.h"
#include "text/translate.h"

namespace zembrix {

namespace {

constexpr std::string_view kHeader = "zembrix-board-state 1";
constexpr std::size_t kCellsPerLine = 16;

std::string Hex(unsigned value, int digits) {
  return FormatHex(value, digits);
}

[[noreturn]] void Fail(int line_number, const std::string& what) {
  throw std::runtime_error("Board state, line " + std::to_string(line_number) + ": " + what);
}

unsigned ParseHex(const std::string& word, unsigned max, int line_number) {
  const auto value = ParseHexDigits(word);
  if (!value) Fail(line_number, "'" + word + "' is not a hex number");
  if (*value > max) Fail(line_number, "'" + word + "' is out of range");
  return *value;
}

unsigned ParseDecimal(const std::string& word, unsigned max, int line_number) {
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    Fail(line_number, "'" + word + "' is not a number");
  const unsigned long value = std::stoul(word);
  if (value > max) Fail(line_number, "'" + word + "' is out of range");
  return static_cast<unsigned>(value);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

std::string FormatBoardState(const BoardChips& chips) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [family, chip] : chips) {
    out += "chip " + std::to_string(static_cast<int>(family)) + '\n';
    out += "signature " + Hex(chip.signature[0], 2) + Hex(chip.signature[1], 2) + Hex(chip.signature[2], 2) +
           '\n';
    out += "fuse-lock-base " + Hex(chip.fuse_lock_base, 2) + '\n';
    for (const auto& [addr, value] : chip.fuse_lock_cells)
      out += (chip.fuse_word_cells.contains(addr) ? "fuse-word " : "fuse-lock ") + Hex(addr, 4) + ' ' +
             Hex(value, 4) + '\n';
    for (const auto& [memory, store] : chip.memories) {
      const auto& cells = store.Cells();
      out += "memory " + std::to_string(static_cast<int>(memory)) + ' ' + std::to_string(store.Width()) +
             ' ' + Hex(store.Erased(), 4) + ' ' + std::to_string(cells.size()) + '\n';
      for (std::size_t i = 0; i < cells.size(); ++i) {
        out += Hex(cells[i], 4);
        out += (i % kCellsPerLine == kCellsPerLine - 1 || i + 1 == cells.size()) ? '\n' : ' ';
      }
    }
  }
  out += "end\n";
  return out;
}

BoardChips ParseBoardState(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  int line_number = 1;
  if (!std::getline(in, line) || line != kHeader) Fail(line_number, "not a board state file");
  BoardChips chips;
  ChipOnBoard* chip = nullptr;
  bool ended = false;
  while (!ended && std::getline(in, line)) {
    ++line_number;
    const auto words = Words(line);
    if (words.empty()) continue;
    const std::string& key = words[0];
    if (key == "end" && words.size() == 1) {
      ended = true;
    } else if (key == "chip" && words.size() == 2) {
      const unsigned number = ParseDecimal(words[1], 9, line_number);
      if (number != 2 && number != 3 && number != 4) Fail(line_number, "no such family");
      const auto family = static_cast<BoardFamily>(number);
      if (chips.contains(family)) Fail(line_number, "family repeated");
      chip = &(chips[family] = MakeErasedChip(family));
    } else if (chip == nullptr) {
      Fail(line_number, "'" + key + "' before any chip");
    } else if (key == "signature" && words.size() == 2 && words[1].size() == 6) {
      const unsigned value = ParseHex(words[1], 0xFFFFFF, line_number);
      chip->signature = {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value)};
    } else if (key == "fuse-lock-base" && words.size() == 2) {
      chip->fuse_lock_base = static_cast<std::uint8_t>(ParseHex(words[1], 0xFF, line_number));
    } else if ((key == "fuse-lock" || key == "fuse-word") && words.size() == 3) {
      const auto addr = static_cast<std::uint32_t>(ParseHex(words[1], kBoardMaxAddress, line_number));
      chip->fuse_lock_cells[addr] = static_cast<std::uint16_t>(ParseHex(words[2], 0xFFFF, line_number));
      if (key == "fuse-word") chip->fuse_word_cells.insert(addr);
    } else if (key == "memory" && words.size() == 5) {
      const auto memory = static_cast<BoardMemory>(ParseDecimal(words[1], 3, line_number));
      const int width = static_cast<int>(ParseDecimal(words[2], 16, line_number));
      const auto erased = static_cast<std::uint16_t>(ParseHex(words[3], 0xFFFF, line_number));
      const std::size_t count = ParseDecimal(words[4], kBoardMaxAddress + 1, line_number);
      std::vector<std::uint16_t> cells;
      cells.reserve(count);
      while (cells.size() < count) {
        if (!std::getline(in, line)) Fail(line_number, "memory cut short");
        ++line_number;
        for (const auto& word : Words(line)) {
          if (cells.size() == count) Fail(line_number, "more cells than counted");
          cells.push_back(static_cast<std::uint16_t>(ParseHex(word, 0xFFFF, line_number)));
        }
      }
      BoardMemoryStore store(width, erased);
      store.SetCells(std::move(cells));
      chip->memories[memory] = std::move(store);
    } else {
      Fail(line_number, "unexpected '" + line + "'");
    }
  }
  if (!ended) Fail(line_number, "no end line");
  while (std::getline(in, line)) {
    ++line_number;
    if (!Words(line).empty()) Fail(line_number, "text after the end line");
  }
  return chips;
}

std::string ReadStateFile(const std::filesystem::path& path) {
  return ReadBoundedFile(path, kMostStateFileBytes, TrMark("board state file"));
}

void WriteStateFileAtomically(const std::filesystem::path& path, std::string_view contents,
                              std::string_view what) {
  const auto fail = [&](const std::string& step) {
    throw std::runtime_error("Cannot save " + std::string(what) + " " + path.string() + " (" + step +
                             "): " + std::strerror(errno));
  };
  std::string temp = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) fail("create");
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      fail("write");
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  const int sync_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const int saved = synced ? errno : sync_errno;
    ::unlink(temp.c_str());
    errno = saved;
    fail("flush");
  }
  ::chmod(temp.c_str(), 0644);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temp.c_str());
    errno = saved;
    fail("rename");
  }
}

}  // namespace zembrix
