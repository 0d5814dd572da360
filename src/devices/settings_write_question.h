// Write's one question about the settings it would program: every ticked lock, fuse and configuration
// area with the settings it would put on the chip, so that the user can leave any of them out. Settings
// nobody read from the chip or chose are listed with the warning that says so, and that area is only
// written when the user ticks it himself.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "devices/operation_checks.h"

namespace zembrix {

class DeviceCore;

// "Do not ask again" for the settings areas of each kind.
inline constexpr const char* kWriteFusesQuestionKey = "WriteFuses";
inline constexpr const char* kWriteLockQuestionKey = "WriteLock";

struct SettingsAreaToWrite {
  std::size_t area = 0;  // index in Areas()
  std::string caption;   // the area's caption, as the result line names it
  std::string label;     // what the area's choice in the question says
  std::string ask_key;   // kWriteFusesQuestionKey or kWriteLockQuestionKey
  // Settings of this area that were neither read nor chosen: the finding that lists them. The command
  // line refuses it (--set names the values), the window asks with the area left out until ticked.
  std::optional<OperationFinding> unconfirmed;
};

struct SettingsWriteQuestion {
  std::string text;  // the question, with each area's settings and what a wrong one does
  std::vector<SettingsAreaToWrite> areas;
  bool AnyUnconfirmed() const;
};

// The answer without anyone to ask (the command line): every area is written when each of its settings
// was read or chosen; nullopt (the Write refused) when one was neither.
std::optional<std::vector<bool>> AnswerWithoutAsking(const SettingsWriteQuestion& question);

// The question for the ticked settings areas of device; nullopt when no such area is ticked.
std::optional<SettingsWriteQuestion> SettingsWriteQuestionOf(const DeviceCore& device);

}  // namespace zembrix
