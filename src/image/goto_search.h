// Go to an address and search in a memory image: each returns the cell (or cells) to make current, or
// nullopt, in which case the window shows the matching message and nothing moves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/memory_image.h"
#include "text/translate.h"

namespace zembrix {

inline constexpr const char* kAddressOutOfRange = TrMark("Address out of range");
inline constexpr const char* kValueNotFound = TrMark("Value not found!");
inline constexpr const char* kBytesNotFound = TrMark("Byte sequence not found!");
inline constexpr const char* kTextNotFound = TrMark("Text not found!");

// The cell number of `address` when it lies in BegAddr .. BegAddr + CellCount - 1; nullopt ("Address out of
// range").
std::optional<std::int64_t> GoToAddress(const MemoryImage& image, std::int64_t address);

// "0x0100–0x01FF": two hexadecimal numbers of the same width, at least `min_digits` digits.
std::string HexRangeText(std::uint64_t first, std::uint64_t last, int min_digits);

// What the window says for an address outside the image: "Address out of range" and a second line naming
// the image's addresses.
std::string AddressOutOfRangeMessage(const MemoryImage& image);

// nullopt when `value` fits one cell of the image (0..FF in 8-bit grids, 0..FFFF in 16-bit grids);
// otherwise the refusal, naming the value and the allowed range. A value is never cut to its low bits.
std::optional<std::string> SearchValueRefusal(const MemoryImage& image, std::int64_t value);

// The first cell from cell number `from_cell` on holding `value` (a byte in 8-bit grids, the high-byte-first
// word in 16-bit grids; only the low bits take part, so callers refuse wider values first). Forward only,
// never wraps; a last cell whose low byte lies past the end of an odd-length 16-bit image is not searched.
// nullopt: "Value not found!". "Find" starts at 0, "Find next" at the current cell's number + 1.
std::optional<std::int64_t> Searching(const MemoryImage& image, std::int64_t value, std::int64_t from_cell);

// The bytes of a typed byte sequence: hexadecimal numbers of one or two digits separated by blanks
// ("12 34 56", "A 0B"); a run of an even number of digits is read as pairs ("123456"). Throws
// std::invalid_argument with the user's text for an empty sequence or a word that is not a byte.
std::vector<std::uint8_t> ParseByteSequence(std::string_view text);

// The bytes of a typed text (UTF-8): one byte per character, as the ASCII view shows them (codes 0 to
// 255). Throws std::invalid_argument for an empty text or a character beyond code 255.
std::vector<std::uint8_t> TextSearchBytes(std::string_view utf8);

// The cells covering a match: the cell of its first byte and the cell of its last byte.
struct SearchMatch {
  std::int64_t first_cell = 0;
  std::int64_t last_cell = 0;
  bool operator==(const SearchMatch&) const = default;
};

// The first occurrence of `pattern` in the image's bytes starting at or after the first byte of cell
// number `from_cell`, at any byte position (in 16-bit grids also across two cells). Forward only, never
// wraps. `ignore_case` treats the ASCII letters A-Z and a-z as equal. nullopt when there is none.
std::optional<SearchMatch> FindBytes(const MemoryImage& image, std::span<const std::uint8_t> pattern,
                                     std::int64_t from_cell, bool ignore_case = false);

}  // namespace zembrix
