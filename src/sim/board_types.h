// Small value types shared by the simulated programmer board, its memories, its state file and its
// factory: the chip families it can be switched to, its memory kinds, the device areas that size it,
// and the fault switches that tests and zembrix-sim set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zembrix {

// The chip family the board is switched to with "S 2", "S 3" or "S 4"; kNone until the first selection.
enum class BoardFamily : int { kNone = 0, kPic = 2, kAvr = 3, kEprom = 4 };

// The family of a family selection command text ("S 2", "S 3", "S 4"); nullopt for anything else.
std::optional<BoardFamily> FamilyOfCode(std::string_view family_code);

// The memories a chip on the board has. A block command reaches them by its selector:
//   none -> kCode, 1 -> kEeprom, 2 -> kConfig or kId (PIC: the ID locations, AVR: the lock and fuse cells).
enum class BoardMemory : int { kCode = 0, kEeprom = 1, kConfig = 2, kId = 3 };

// One memory area of the opened device, as its catalogue entry gives it (the fields of the device's area
// description: area type "CODE", "EEPROM", "LOCKBITS", "FUSES", "CONFIG" or "ID", the first and last cell
// address, inclusive, and the cell width in bits).
struct BoardArea {
  std::string area_type;
  std::int32_t start_addr = 0;
  std::int32_t end_addr = 0;
  std::int32_t width = 8;
};

// Fault switches. Each makes the board misbehave the way a broken programmer or chip does, so that the
// host's failure paths can be driven on purpose.
struct BoardFaults {
  bool no_answer = false;       // the board is dead: it takes nothing in and sends nothing back
  bool wrong_echo = false;      // the first character of every echoed line comes back as '?'
  bool wrong_prompt = false;    // the prompts after a command swap: '-' where '>' belongs and back
  bool never_finishes = false;  // the chip never completes: a line is echoed and then nothing follows
  // The n-th line received from now (1 = the next one) is lost on the way in: not echoed, not carried out.
  int drop_received_line = 0;
  // The n-th data line of block-read replies from now (1 = the next one) is left out of the reply.
  int drop_sent_line = 0;
  // The n-th data line of block-read replies from now (1 = the next one) is sent twice.
  int repeat_sent_line = 0;
  // The board answers ETX with an identification text that does not hold "Zembrix".
  bool foreign_identification = false;
  // Block-read replies never end: after the data lines asked for, more follow without end and no '>'.
  bool endless_reply = false;
  // Block-read replies stop after their first data line: the board falls silent while a line is due.
  bool stalled_reply = false;
  // Block-read replies are noise without end: random characters (never '>') after the echo.
  bool noise_reply = false;
  bool operator==(const BoardFaults&) const = default;
};

}  // namespace zembrix
