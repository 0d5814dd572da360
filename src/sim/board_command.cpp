// Command line reading for the simulated programmer board.
#include "sim/board_command.h"

#include <cctype>
#include <vector>

#include "text/hex_digits.h"

namespace zembrix {

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  return fields;
}

// A cell address: one to four hex digits.
bool ParseAddress(std::string_view text, std::uint32_t& value) {
  const auto parsed = ParseHexDigits(text, 4);
  if (!parsed) return false;
  value = *parsed;
  return true;
}

bool ParseDigit(std::string_view text, int& value) {
  if (text.size() != 1 || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  value = text[0] - '0';
  return true;
}

}  // namespace

std::variant<BoardCommand, std::string> ParseBoardCommand(std::string_view line) {
  const auto fields = Fields(line);
  BoardCommand command;
  if (fields.empty()) return command;
  if (fields[0].size() != 1) return std::string("Unknown command");
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[0][0])));
  switch (letter) {
    case 'S':
      command.kind = BoardCommand::Kind::kSelectFamily;
      if (fields.size() != 2 || !ParseDigit(fields[1], command.family)) return std::string("Usage: S family");
      return command;
    case 'R':
    case 'W':
      command.kind = letter == 'R' ? BoardCommand::Kind::kRead : BoardCommand::Kind::kWrite;
      if (fields.size() < 3 || fields.size() > 4 || !ParseAddress(fields[1], command.first) ||
          !ParseAddress(fields[2], command.last) ||
          (fields.size() == 4 && (!ParseDigit(fields[3], command.selector) || command.selector == 0))) {
        return std::string("Usage: ") + letter + " begin end [memory]";
      }
      if (command.last < command.first) return std::string("Begin above end");
      return command;
    case 'E': {
      // The PIC's bulk erase carries two fields ("E 0 FF"); they do not narrow the erase.
      command.kind = BoardCommand::Kind::kErase;
      std::uint32_t ignored = 0;
      if (fields.size() == 1) return command;
      if (fields.size() == 3 && ParseAddress(fields[1], ignored) && ParseAddress(fields[2], ignored))
        return command;
      return std::string("Usage: E [begin end]");
    }
    default:
      return std::string("Unknown command");
  }
}

}  // namespace zembrix
