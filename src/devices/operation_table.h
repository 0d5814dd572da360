// The device operations as one table: what each is called in failures, on the command line and in JSON,
// the progress window's status, and the words of its result lines. The window, the command line and the
// core's summaries read it, so a text is changed in one place.
#pragma once

#include <cstdint>
#include <span>

namespace zembrix {

enum class DeviceOperation { opRead, opVerify, opWrite, opErase, opBlankCheck };

// What a finished operation's result line adds after its areas.
enum class OperationOutcome {
  kNone,           // Read, Erase
  kReadBack,       // Write: the command line's summary says what its verify found
  kDifferences,    // Verify: ": no differences", ": 3 differences"
  kNotBlankCells,  // Blank check: ": blank", ": 2 cells not blank"
};

struct OperationRow {
  DeviceOperation operation;
  const char* name;      // "Read": as failures and questions name it
  const char* command;   // "read": the command line's command and the JSON word
  const char* help;      // the command's line in --help (marked for translation)
  const char* status;    // the progress window's status line
  std::uint32_t colour;  // and its colour, 0xRRGGBB
  // The window's result line starts with `lead` and the areas ("Read FLASH 8192 bytes in 0.5 s"); an
  // operation without areas has `whole` instead ("Erased the chip in %s"). Both marked for translation.
  const char* lead;
  const char* whole;
  // The command line's summary: "read %s" with the areas, or `command_whole` ("erased").
  const char* command_lead;
  const char* command_whole;
  OperationOutcome outcome;
  // The refusal of a run with no area ticked; nullptr for an operation that needs none.
  const char* nothing_ticked;
};

std::span<const OperationRow> Operations();
const OperationRow& OperationRowOf(DeviceOperation operation);

}  // namespace zembrix
