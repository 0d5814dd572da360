// The state file of an in-circuit chip model: the part's name and its memories as named arrays of
// 16-bit cells, in a small text form ("zembrix-chip 1", "part NAME", then "NAME COUNT" followed by COUNT
// hexadecimal cells, sixteen a line).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix {

struct ChipState {
  std::string part;
  std::map<std::string, std::vector<std::uint16_t>> arrays;
  bool operator==(const ChipState&) const = default;
};

std::string FormatChipState(const ChipState& state);
// Throws std::runtime_error naming the line that is wrong.
ChipState ParseChipState(const std::string& text);

// Writes beside the target and renames over it; throws std::runtime_error on failure (the previous file
// stays untouched).
void WriteChipStateFile(const std::filesystem::path& file, const ChipState& state);
// Empty when the file does not exist; throws std::runtime_error when it cannot be read or parsed.
std::optional<ChipState> ReadChipStateFile(const std::filesystem::path& file);
// ReadChipStateFile for the model of one part: also throws when the file holds another part.
std::optional<ChipState> ReadChipStateFileFor(const std::filesystem::path& file, std::string_view part);

// Copies a saved array into a memory of the same size; throws std::runtime_error when it is missing or
// of another size.
void TakeChipArray(const ChipState& state, const std::string& name, std::vector<std::uint16_t>& memory);

}  // namespace zembrix
