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

// No state file of the simulator is larger: every memory of every family written out in full.
inline constexpr std::size_t kMostStateFileBytes = std::size_t{16} << 20;

// Throws std::runtime_error with the path and the reason: also for a file that is not a regular file
// (a FIFO would block the start) or larger than kMostStateFileBytes.
std::string ReadStateFile(const std::filesystem::path& path);
// Writes a file made unique and exclusive beside the target (mkstemp: nothing planted at a guessable
// name can redirect the write) and renames it over the target once complete. what names the file in the
// message ("board state", "chip state").
void WriteStateFileAtomically(const std::filesystem::path& path, std::string_view contents,
                              std::string_view what = "board state");

}  // namespace zembrix
