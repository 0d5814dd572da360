// Turns the data lines of a block read ("any text", "=", hex values, CR LF, and ">" at the end) into bytes,
// chunk by chunk as they arrive. The caller owns the line text and the position between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zembrix {

// Stores each value's low byte at store[position + i]. Returns true while the reply goes on, false once ">"
// has been seen (characters after it are ignored). A value that would fall at or past the end of the store
// ends the read with EDeviceError naming the index: no byte is dropped silently and none outside the store
// is written.
bool ParseReplyToImage(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                       std::int64_t& position, std::vector<std::uint8_t>& store);

// The same into a buffer given with its highest index; an index past it is a range error (ERangeError).
bool ParseReplyToBuffer(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                        std::int64_t& position, std::span<std::uint8_t> buffer, std::int64_t highest_index);

}  // namespace zembrix
