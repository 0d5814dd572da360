// Reading line-oriented image files in pieces of whole lines.
#include "files/text_lines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/file_errors.h"
#include "files/file_reading.h"

namespace zembrix {

std::size_t LastLineEnd(std::string_view text) {
  for (std::size_t i = text.size(); i > 0; --i) {
    const char c = text[i - 1];
    if (c == '\n') return i;
    if (c == '\r' && i < text.size()) return i;
  }
  return 0;
}

void ReadTextLines(const TextSource& source, const std::string& path, const TextReadShape& shape,
                   const std::function<std::size_t(std::string_view, std::size_t)>& parse) {
  const auto too_long = [&] {
    return EFileError("File \"" + path + "\" is longer than " + std::to_string(shape.max_text_bytes) +
                      " bytes");
  };
  std::vector<std::uint8_t> buffer(std::max(shape.buffer_bytes, shape.max_line_bytes + 1));
  std::size_t held = 0;  // bytes of an unfinished line carried over to the next piece
  std::size_t next_line = 1;
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = source(buffer.data() + held, buffer.size() - held);
    total += got;
    if (total > shape.max_text_bytes) throw too_long();
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), held + got);
    const bool at_end = held + got < buffer.size();
    const std::size_t cut = at_end ? text.size() : LastLineEnd(text);
    next_line = parse(text.substr(0, cut), next_line);
    if (at_end) return;
    held = text.size() - cut;
    if (held > shape.max_line_bytes) {
      throw EFileError("Line " + std::to_string(next_line) + " of \"" + path + "\" is longer than " +
                       std::to_string(shape.max_line_bytes) + " characters: it is no " +
                       std::string(shape.format) + " text");
    }
    std::memmove(buffer.data(), buffer.data() + cut, held);
  }
}

TextSource MemoryTextSource(std::string_view text) {
  return [text, at = std::size_t{0}](std::uint8_t* out, std::size_t limit) mutable {
    const std::size_t n = std::min(limit, text.size() - at);
    std::memcpy(out, text.data() + at, n);
    at += n;
    return n;
  };
}

TextSource FileTextSource(int fd, const std::string& path) {
  return [fd, path](std::uint8_t* out, std::size_t limit) { return ReadUpTo(fd, path, out, limit); };
}

}  // namespace zembrix
