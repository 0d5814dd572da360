// Fuzzes the block-read reply parsers the way the transfers drive them: the reply cut into chunks of
// varying size, into an image store and into a buffer with a highest index. No write may leave the store,
// the position may never pass it, and after ">" the parser must have said so. The seeds hold whole replies,
// replies with a data line lost or repeated (apart and in one reply), and a reply that goes on past what
// was asked for without its end marker.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/errors.h"
#include "devices/reply_line_numbers.h"
#include "devices/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zembrix;
  if (size < 3) return 0;
  const int digits = (data[0] & 1) ? 4 : 2;
  const std::size_t store_size = 1 + data[1] % 64;
  const std::size_t chunk = 1 + data[2] % 32;
  const std::span<const std::uint8_t> reply(data + 3, size - 3);

  std::vector<std::uint8_t> store(store_size, 0);
  std::string line;
  std::int64_t position = 0;
  try {
    for (std::size_t at = 0; at < reply.size(); at += chunk) {
      const auto part = reply.subspan(at, std::min(chunk, reply.size() - at));
      if (!ParseReplyToImage(line, part, digits, position, store)) break;
      if (position < 0 || static_cast<std::size_t>(position) > store.size()) __builtin_trap();
    }
  } catch (const EDeviceError&) {
  }

  std::vector<std::uint8_t> buffer(128, 0);
  line.clear();
  position = 0;
  try {
    for (std::size_t at = 0; at < reply.size(); at += chunk) {
      const auto part = reply.subspan(at, std::min(chunk, reply.size() - at));
      if (!ParseReplyToBuffer(line, part, digits, position, buffer,
                              static_cast<std::int64_t>(store_size) - 1))
        break;
    }
  } catch (const ERangeError&) {
  }

  // The counted parse of a checked read, as a transfer runs it: values past the store are counted, never
  // stored; a surplus ends the reply while it goes on; at its end the count and the line numbers either
  // pass or say what is wrong.
  std::vector<std::uint8_t> counted(store_size, 0);
  const std::int64_t expected = ExpectedReplyValues(static_cast<std::int64_t>(store_size), 1, digits);
  ReplyLineNumbers numbers;
  line.clear();
  position = 0;
  try {
    for (std::size_t at = 0; at < reply.size(); at += chunk) {
      const auto part = reply.subspan(at, std::min(chunk, reply.size() - at));
      const bool more = ParseReplyCounted(line, part, digits, position, counted, &numbers);
      if (position < 0) __builtin_trap();
      if (!more) break;
      CheckReplyGoesOn(line, expected, position);
    }
    CheckReplyValueCount(expected, position);
    numbers.Check();
  } catch (const EDeviceError&) {
  }
  return 0;
}
