// Turns the data lines of a block read ("any text", "=", hex values, CR LF, and ">" at the end) into bytes,
// chunk by chunk as they arrive. The caller owns the line text and the position between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zembrix {

class ReplyLineNumbers;

// No data line of a reply is this long: a longer one is noise, or a board that never ends its line.
inline constexpr std::size_t kLongestReplyLine = 64 * 1024;

// Stores each value's low byte at store[position + i]. Returns true while the reply goes on, false once ">"
// has been seen (characters after it are ignored). A value that would fall at or past the end of the store
// ends the read with EDeviceError naming the index: no byte is dropped silently and none outside the store
// is written.
bool ParseReplyToImage(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                       std::int64_t& position, std::vector<std::uint8_t>& store);

// The same into a buffer given with its highest index; an index past it is a range error (ERangeError).
// numbers, when given, is told the text before "=" of each data line that brought values.
bool ParseReplyToBuffer(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                        std::int64_t& position, std::span<std::uint8_t> buffer, std::int64_t highest_index,
                        ReplyLineNumbers* numbers = nullptr);

// As ParseReplyToImage, for a read that checks the count at its end: a value at or past the end of the
// store is counted (position still advances) but not stored, so that the count check can say how many
// values came.
bool ParseReplyCounted(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                       std::int64_t& position, std::span<std::uint8_t> store,
                       ReplyLineNumbers* numbers = nullptr);

// The values a block read of `cells` cells of cell_bytes bytes each brings in groups of `digits` hex
// digits: each cell travels as its 2 * cell_bytes digits, in as many groups as that takes.
std::int64_t ExpectedReplyValues(std::int64_t cells, int cell_bytes, int digits);

// When ">" ends a block reply, exactly the values its head line asked for must have come: a line lost or
// repeated on the way would otherwise shift every later byte. Throws EDeviceError with "Is not valid
// answer from programmer!" and a second line with both counts.
void CheckReplyValueCount(std::int64_t expected, std::int64_t received);

// While a reply goes on: once more values came than were asked for, or its unfinished line outgrew any
// data line, the reply cannot end well, so it ends here (EDeviceError, "Is not valid answer from
// programmer!" and the cause) instead of when the board stops sending, which may be never.
void CheckReplyGoesOn(const std::string& line, std::int64_t expected, std::int64_t received);

}  // namespace zembrix
