#include "files/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/file_errors.h"

namespace zembrix {
namespace {

using Lines = std::vector<std::pair<std::string, std::size_t>>;

constexpr auto kNoLength = [](const char*, const char*) { return std::ptrdiff_t{0}; };

Lines WholeLines(std::string_view text) {
  Lines lines;
  ForEachLine(text, 1, kNoLength, [&](std::string_view line, std::size_t n) { lines.emplace_back(line, n); });
  return lines;
}

Lines StreamedLines(std::string_view text, const TextReadShape& shape) {
  Lines lines;
  ReadTextLines(MemoryTextSource(text), "t", shape, [&](std::string_view piece, std::size_t first) {
    return ForEachLine(piece, first, kNoLength,
                       [&](std::string_view line, std::size_t n) { lines.emplace_back(line, n); });
  });
  return lines;
}

TEST(TextLines, PiecesCutAnywhereGiveTheLinesOfTheWholeText) {
  // Buffers of 9 to 16 bytes put the cuts at every place of these texts, a CR LF split by a cut included.
  const char* texts[] = {
      "S1\r\nab\r\ncdefg\r\n\r\nhi",
      "one\ntwo\rthree\r\n\n\rfour\r",
      "\r\n\r\n\r\n\r\n\r\n\r\n\r\n",
      "12345678\n1\r\n12345678",
  };
  for (const char* text : texts) {
    for (std::size_t buffer = 9; buffer <= 16; ++buffer)
      EXPECT_EQ(StreamedLines(text, {"test", 1000, 8, buffer}), WholeLines(text)) << text << " / " << buffer;
  }
}

TEST(TextLines, RefusesAnOverlongLineOrText) {
  try {
    StreamedLines("ok\n123456789012345678901234567890\n", {"Intel HEX", 1000, 8, 16});
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_STREQ(e.what(), "Line 2 of \"t\" is longer than 8 characters: it is no Intel HEX text");
  }
  try {
    StreamedLines(std::string(40, '\n'), {"S-record", 30, 8, 16});
    ADD_FAILURE();
  } catch (const EFileError& e) {
    EXPECT_STREQ(e.what(), "File \"t\" is longer than 30 bytes");
  }
}

}  // namespace
}  // namespace zembrix
