// Reads one command line as the simulated programmer board receives it (without its CR): the command
// letter and its space-separated fields. Pure; the board decides what the command does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace zembrix {

struct BoardCommand {
  enum class Kind { kEmpty, kSelectFamily, kRead, kWrite, kErase };
  Kind kind = Kind::kEmpty;
  int family = 0;           // kSelectFamily: the decimal family number
  std::uint32_t first = 0;  // kRead, kWrite: first and last cell address, inclusive (hex fields)
  std::uint32_t last = 0;
  int selector = 0;  // kRead, kWrite: 0 for none, else the decimal digit
  bool operator==(const BoardCommand&) const = default;
};

// The command, or the reason the line is refused.
std::variant<BoardCommand, std::string> ParseBoardCommand(std::string_view line);

}  // namespace zembrix
