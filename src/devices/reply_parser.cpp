// Parsers of block-read replies: data lines "...=" + hex values + CR LF, ended by ">".
#include "devices/reply_parser.h"

#include "devices/errors.h"
#include "devices/reply_line_numbers.h"
#include "image/integer_text.h"

namespace zembrix {
namespace {

// The shared walk; store(index, byte) writes one value or throws.
template <typename Store>
bool Parse(std::string& line, std::span<const std::uint8_t> chunk, int digits, std::int64_t& position,
           ReplyLineNumbers* numbers, Store&& store) {
  for (std::uint8_t byte : chunk) {
    const char c = static_cast<char>(byte);
    line.push_back(c);
    if (c == '\n' && line.size() >= 4) {
      const std::size_t length = line.size();
      // The "=" is looked for among all but the last three characters (CR, LF and at least one value
      // character must follow it).
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos && eq <= length - 4) {
        unsigned group = 0;
        int group_digits = 0;
        std::int64_t stored = 0;
        for (std::size_t k = eq + 1; k + 1 < length; ++k) {
          const int v = HexDigitValue(line[k]);
          if (v < 0) {
            // Only a run of values that ends at the line's own CR LF makes a well-formed data line.
            if (numbers != nullptr && stored > 0)
              numbers->Add(std::string_view(line).substr(0, eq), k + 2 == length && line[k] == '\r');
            position += stored;
            line.clear();
            break;
          }
          group = (group << 4) | static_cast<unsigned>(v);
          if (++group_digits == digits) {
            store(position + stored, static_cast<std::uint8_t>(group & 0xFF));
            ++stored;
            group = 0;
            group_digits = 0;
          }
        }
      }
    }
    if (c == '>') return false;
  }
  return true;
}

}  // namespace

bool ParseReplyToImage(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                       std::int64_t& position, std::vector<std::uint8_t>& store) {
  return Parse(line, chunk, digits, position, nullptr, [&store](std::int64_t index, std::uint8_t value) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= store.size())
      throw EDeviceError("The programmer sent more data than the memory image holds (byte " +
                         std::to_string(index) + " of " + std::to_string(store.size()) + ")");
    store[static_cast<std::size_t>(index)] = value;
  });
}

bool ParseReplyToBuffer(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                        std::int64_t& position, std::span<std::uint8_t> buffer, std::int64_t highest_index,
                        ReplyLineNumbers* numbers) {
  return Parse(line, chunk, digits, position, numbers, [&](std::int64_t index, std::uint8_t value) {
    if (index < 0 || index > highest_index || static_cast<std::uint64_t>(index) >= buffer.size())
      throw ERangeError();
    buffer[static_cast<std::size_t>(index)] = value;
  });
}

bool ParseReplyCounted(std::string& line, std::span<const std::uint8_t> chunk, int digits,
                       std::int64_t& position, std::span<std::uint8_t> store, ReplyLineNumbers* numbers) {
  return Parse(line, chunk, digits, position, numbers, [&store](std::int64_t index, std::uint8_t value) {
    if (index >= 0 && static_cast<std::uint64_t>(index) < store.size())
      store[static_cast<std::size_t>(index)] = value;
  });
}

std::int64_t ExpectedReplyValues(std::int64_t cells, int cell_bytes, int digits) {
  if (cells <= 0 || digits <= 0) return 0;
  const std::int64_t cell_digits = 2 * std::int64_t{cell_bytes < 1 ? 1 : cell_bytes};
  return cells * ((cell_digits + digits - 1) / digits);
}

void CheckReplyValueCount(std::int64_t expected, std::int64_t received) {
  if (expected == received) return;
  throw EDeviceError(std::string(kNotValidAnswer) + "\nThe programmer sent " + std::to_string(received) +
                     (received == 1 ? " value" : " values") + " where " + std::to_string(expected) +
                     (expected == 1 ? " was" : " were") + " asked for.");
}

}  // namespace zembrix

namespace zembrix {

void CheckReplyGoesOn(const std::string& line, std::int64_t expected, std::int64_t received) {
  if (received > expected)
    throw EDeviceError(std::string(Tr(kNotValidAnswer)) + "\n" +
                       TrFormat("The programmer went on sending after the %s values asked for.",
                                {std::to_string(expected)}));
  if (line.size() > kLongestReplyLine)
    throw EDeviceError(std::string(Tr(kNotValidAnswer)) + "\n" +
                       TrFormat("A line of the programmer's reply is longer than %s characters.",
                                {std::to_string(kLongestReplyLine)}));
}

}  // namespace zembrix
