// The simulated board's state file: the chips of every family as plain text, so that a chip keeps its
// contents between runs of the CLI or of zembrix-sim, and a file that is written atomically (beside the
// target, then renamed over it) so a failed save never spoils the previous one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "sim/board_memory.h"
#include "sim/board_types.h"

namespace zembrix {

using BoardChips = std::map<BoardFamily, ChipOnBoard>;

std::string FormatBoardState(const BoardChips& chips);
// Throws std::runtime_error naming the line for text that is not a state file of this version.
BoardChips ParseBoardState(std::string_view text);

// Throws std::runtime_error with the path and the system's reason.
std::string ReadStateFile(const std::filesystem::path& path);
void WriteStateFileAtomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace zembrix
