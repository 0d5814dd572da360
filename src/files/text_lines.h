// Line-oriented image files (Intel HEX, S-record) read as a stream: the text comes in large pieces, each
// cut after its last whole line, so that a file never sits in memory whole and a load needs the image
// plus one fixed buffer. A record announces its own length, so a line end is looked for there first and
// the characters of a good line are never scanned one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zembrix {

// Calls visit(line, line_number) for each line of `text`, numbering from `first_number`; a line ends at
// CR, LF or CR LF. `expected_length(p, end)` is where the record starting at p says it ends (0 when it
// says nothing); the line end is taken from there when one stands at that place. Returns the number of
// the next line.
template <typename ExpectedLength, typename Visit>
std::size_t ForEachLine(std::string_view text, std::size_t first_number, ExpectedLength&& expected_length,
                        Visit&& visit) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t number = first_number;
  while (p < end) {
    const char* stop = p;
    const std::ptrdiff_t expected = expected_length(p, end);
    if (expected > 0 && end - p > expected && (p[expected] == '\r' || p[expected] == '\n'))
      stop = p + expected;
    while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
    visit(std::string_view(p, static_cast<std::size_t>(stop - p)), number++);
    p = stop;
    if (p < end && *p == '\r') {
      ++p;
      if (p < end && *p == '\n') ++p;
    } else if (p < end) {
      ++p;  // LF
    }
  }
  return number;
}

// Where a piece of text can be cut so that it holds only whole lines: after its last LF, or after its
// last CR when more text follows that CR in the piece (a CR at the very end may be the first half of a
// CR LF). 0 when no line ends in it.
std::size_t LastLineEnd(std::string_view text);

// Fills up to `limit` bytes at `out` and returns how many; fewer than `limit` only at the end of the text.
using TextSource = std::function<std::size_t(std::uint8_t* out, std::size_t limit)>;

// The bounds of one format's text and how it is read.
struct TextReadShape {
  std::string_view format;  // "Intel HEX", "S-record": words the error of an overlong line
  std::size_t max_text_bytes;
  std::size_t max_line_bytes;
  std::size_t buffer_bytes = std::size_t{1} << 20;  // more than max_line_bytes
};

// Reads the whole text from `source` through one buffer and hands it on in pieces of whole lines:
// parse(piece, first_line_number) returns the number of the line after the piece. Raises EFileError naming
// `path` for a text longer than max_text_bytes or a line longer than max_line_bytes (no text of the format
// has one: it is a binary file, or a device such as /dev/zero).
void ReadTextLines(const TextSource& source, const std::string& path, const TextReadShape& shape,
                   const std::function<std::size_t(std::string_view, std::size_t)>& parse);

// A source over text already in memory.
TextSource MemoryTextSource(std::string_view text);

// A source over an open file descriptor; a failing read raises EFileError naming `path`.
TextSource FileTextSource(int fd, const std::string& path);

}  // namespace zembrix
