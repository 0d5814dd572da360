// Numbers on the command line: decimal, or hexadecimal after "0x" or "$".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace zembrix {

// The value of `text`. Raises std::invalid_argument with
// "'<text>' is not a valid integer value" for anything else (signs, blanks, empty digits) and for values
// above `max`.
std::uint64_t ParseNumber(std::string_view text, std::uint64_t max);

// The same for an option's value; a bad value is a usage error naming the option (CLI::ValidationError).
std::uint64_t ParseNumberOption(const std::string& option, const std::string& text, std::uint64_t max);

// "BEGIN-END", each a number as above, at most `max`.
std::pair<std::uint64_t, std::uint64_t> ParseRangeOption(const std::string& option, const std::string& text,
                                                         std::uint64_t max);

}  // namespace zembrix
