// Go to and search over a memory image; the searches walk the store directly.
#include "image/goto_search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "text/hex_digits.h"

namespace zembrix {
namespace {

int HexDigitCount(std::uint64_t value) {
  int digits = 1;
  while (value >>= 4) ++digits;
  return digits;
}

constexpr std::uint8_t FoldAscii(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

const char* const kByteSequenceHint = TrMark("Write the bytes as hexadecimal pairs, for example 12 34 56.");

}  // namespace

std::optional<std::int64_t> GoToAddress(const MemoryImage& image, std::int64_t address) {
  const std::int64_t first = image.BegAddr();
  const std::int64_t last = first + image.CellCount() - 1;
  if (address < first || address > last) return std::nullopt;
  return address - first;
}

std::string HexRangeText(std::uint64_t first, std::uint64_t last, int min_digits) {
  const int digits = std::max({min_digits, HexDigitCount(first), HexDigitCount(last)});
  return "0x" + FormatHex(first, digits) +
         "\u2013"
         "0x" +
         FormatHex(last, digits);
}

std::string AddressOutOfRangeMessage(const MemoryImage& image) {
  const std::uint64_t first = image.BegAddr();
  const std::uint64_t last = first + static_cast<std::uint64_t>(image.CellCount()) - 1;
  return std::string(Tr(kAddressOutOfRange)) + "\n" +
         TrFormat("The addresses of this image are %s.", {HexRangeText(first, last, 4)});
}

std::optional<std::string> SearchValueRefusal(const MemoryImage& image, std::int64_t value) {
  const std::int64_t max = image.IsWord() ? 0xFFFF : 0xFF;
  if (value >= 0 && value <= max) return std::nullopt;
  const std::string shown =
      value < 0 ? std::to_string(value) : "0x" + FormatHex(static_cast<std::uint64_t>(value));
  return TrFormat("The value %s does not fit a cell of %s bits.\nAllowed values are %s.",
                  {shown, image.IsWord() ? "16" : "8",
                   HexRangeText(0, static_cast<std::uint64_t>(max), image.IsWord() ? 4 : 2)});
}

std::optional<std::int64_t> Searching(const MemoryImage& image, std::int64_t value, std::int64_t from_cell) {
  from_cell = std::max<std::int64_t>(from_cell, 0);
  const PageStore& store = image.Store();
  std::optional<std::int64_t> found;
  if (!image.IsWord()) {
    const std::int64_t count = image.DataCount();
    if (from_cell >= count) return std::nullopt;
    const auto target = static_cast<unsigned char>(value & 0xFF);
    store.ReadWhile(static_cast<std::size_t>(from_cell), static_cast<std::size_t>(count - from_cell),
                    [&](std::size_t at, const std::uint8_t* data, std::size_t length) {
                      const void* hit = std::memchr(data, target, length);
                      if (hit != nullptr)
                        found =
                            static_cast<std::int64_t>(at) + (static_cast<const std::uint8_t*>(hit) - data);
                      return hit == nullptr;
                    });
    return found;
  }
  const auto high = static_cast<std::uint8_t>(value >> 8 & 0xFF);
  const auto low = static_cast<std::uint8_t>(value & 0xFF);
  const std::int64_t cells = image.DataCount() / 2;
  if (from_cell >= cells) return std::nullopt;
  // Blocks of cells are first tested as a whole with a loop that has no early exit, so it vectorises;
  // only a block that holds a match is scanned cell by cell. Pages hold whole cells.
  constexpr std::size_t kBlock = 256;
  std::uint16_t wanted = 0;  // the target as the two bytes lie in the store
  const std::uint8_t wanted_bytes[2] = {high, low};
  std::memcpy(&wanted, wanted_bytes, 2);
  store.ReadWhile(static_cast<std::size_t>(2 * from_cell), static_cast<std::size_t>(2 * (cells - from_cell)),
                  [&](std::size_t at, const std::uint8_t* data, std::size_t length) {
                    const std::size_t run_cells = length / 2;
                    std::size_t n = 0;
                    for (; n + kBlock <= run_cells; n += kBlock) {
                      const std::uint8_t* block = data + 2 * n;
                      unsigned hits = 0;
                      for (std::size_t i = 0; i < kBlock; ++i) {
                        std::uint16_t word;
                        std::memcpy(&word, block + 2 * i, 2);
                        hits += word == wanted;
                      }
                      if (hits != 0) break;
                    }
                    for (; n < run_cells; ++n) {
                      if (data[2 * n] == high && data[2 * n + 1] == low) {
                        found = static_cast<std::int64_t>(at / 2 + n);
                        return false;
                      }
                    }
                    return true;
                  });
  return found;
}

std::vector<std::uint8_t> ParseByteSequence(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == ' ' || text[pos] == '\t') {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    const std::string_view word = text.substr(pos, end - pos);
    const bool digits_only =
        std::all_of(word.begin(), word.end(), [](char c) { return HexDigitValue(c) >= 0; });
    if (!digits_only || (word.size() > 1 && word.size() % 2 != 0)) {
      throw std::invalid_argument(TrFormat("'%s' is not a byte.", {word}) + "\n" + Tr(kByteSequenceHint));
    }
    if (word.size() == 1) {
      bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(word[0])));
    } else {
      for (std::size_t i = 0; i < word.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(word[i]) << 4 | HexDigitValue(word[i + 1])));
      }
    }
    pos = end;
  }
  if (bytes.empty()) throw std::invalid_argument(Tr(kByteSequenceHint));
  return bytes;
}

std::vector<std::uint8_t> TextSearchBytes(std::string_view utf8) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(utf8.size());
  const auto refuse = [] {
    throw std::invalid_argument(
        Tr("The text holds a character that no cell can show: the image is searched for characters of "
           "codes 0 to 255."));
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(lead);
      i += 1;
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size() &&
               (static_cast<std::uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
      bytes.push_back(
          static_cast<std::uint8_t>((lead & 0x03) << 6 | (static_cast<std::uint8_t>(utf8[i + 1]) & 0x3F)));
      i += 2;
    } else {
      refuse();
    }
  }
  if (bytes.empty()) throw std::invalid_argument(Tr("Enter the text to search for."));
  return bytes;
}

std::optional<SearchMatch> FindBytes(const MemoryImage& image, std::span<const std::uint8_t> pattern,
                                     std::int64_t from_cell, bool ignore_case) {
  if (pattern.empty()) return std::nullopt;
  const std::int64_t count = image.DataCount();
  const std::int64_t from = std::max<std::int64_t>(from_cell, 0) * image.CellBytes();
  if (from >= count || count - from < static_cast<std::int64_t>(pattern.size())) return std::nullopt;
  // Each page's run is searched with the bytes that a match starting in it may reach into the next.
  const PageStore& store = image.Store();
  const std::size_t reach = pattern.size() - 1;
  std::vector<std::uint8_t> scratch(PageStore::kPageBytes + reach);
  std::int64_t at = -1;
  store.ReadWhile(
      static_cast<std::size_t>(from), static_cast<std::size_t>(count - from),
      [&](std::size_t run, const std::uint8_t*, std::size_t length) {
        const std::size_t window = std::min(length + reach, static_cast<std::size_t>(count) - run);
        const std::uint8_t* first = store.Contiguous(run, window, scratch.data());
        const std::uint8_t* last = first + window;
        const std::uint8_t* hit = last;
        if (!ignore_case) {
          hit = std::search(first, last, std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end()));
        } else {
          const auto hash = [](std::uint8_t c) { return std::hash<std::uint8_t>{}(FoldAscii(c)); };
          const auto equal = [](std::uint8_t a, std::uint8_t b) { return FoldAscii(a) == FoldAscii(b); };
          hit = std::search(first, last,
                            std::boyer_moore_horspool_searcher(pattern.begin(), pattern.end(), hash, equal));
        }
        if (hit == last || static_cast<std::size_t>(hit - first) >= length) return true;
        at = static_cast<std::int64_t>(run) + (hit - first);
        return false;
      });
  if (at < 0) return std::nullopt;
  const std::int64_t end = at + static_cast<std::int64_t>(pattern.size()) - 1;
  return SearchMatch{at / image.CellBytes(), end / image.CellBytes()};
}

}  // namespace zembrix
