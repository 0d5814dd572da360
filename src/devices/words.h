// Splitting of catalogue values into words, and the number forms the catalogue uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix {

// Splits at delimiter; runs of delimiters count as one, empty words are dropped, and each word is trimmed of
// surrounding spaces. A word that is only spaces trims to empty and is kept (the delimiter decides words).
std::vector<std::string> SplitWords(std::string_view text, char delimiter);

// Splits at runs of spaces (section names: "Chip ATmega8").
std::vector<std::string> SplitSpaceWords(std::string_view text);

// Decimal, or hexadecimal after "$", "0x" or "x" (either case); a sign is allowed for decimal. Empty when
// the word is not a number or does not fit 32 bits.
std::optional<std::int32_t> ParseCatalogueNumber(std::string_view word);

// The same, but a word that is not a number gives 0.
std::int32_t CatalogueNumberOrZero(std::string_view word);

// A letter or "_" first, then letters, digits and "_".
bool IsIdentifier(std::string_view text);

}  // namespace zembrix
