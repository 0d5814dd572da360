// The programmer's exchange patterns and the generic block and value transfers.
#include "devices/protocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "devices/errors.h"
#include "devices/reply_line_numbers.h"
#include "devices/reply_parser.h"
#include "link/send_thread.h"
#include "link/serial_port.h"
#include "text/hex_digits.h"

namespace zembrix {
namespace {

std::string Hex4(std::int64_t value) {
  return FormatHex(static_cast<std::uint32_t>(value), 4);
}

std::string ReadCount(TSendThread& thread, std::size_t count) {
  std::string text;
  thread.ReadExact(text, count);
  return text;
}

void Send(TSendThread& thread, const std::string& line) {
  thread.WriteStr(line);
}

// The parts of an area a block transfer needs, range-checked before anything is sent.
struct BlockRange {
  std::int64_t begin, end, cells, bytes_per_cell;
};

BlockRange RangeOf(const TAreaData& area) {
  if (area.StartAddr < 0 || area.StartAddr > 0xFFFF || area.EndAddr < 0 || area.EndAddr > 0xFFFF ||
      area.Width < 0 || area.Width > 255 || area.EndAddr < area.StartAddr)
    throw ERangeError();
  const std::int64_t cells = std::int64_t{area.EndAddr} - area.StartAddr + 1;
  return {area.StartAddr, area.EndAddr, cells, AreaCellBytes(area)};
}

// Reads a block reply's chunks up to the event character into parse until it reports the end marker,
// within the port's reply limits: a silence while a line is due ends it with the transport thread's
// time-out error, and a reply that brings no well-formed data line for the reply time-out ends too, so
// that a board sending noise for ever cannot hold the operation. A chunk that ends with an LF may have
// been taken a moment before the ">" sent right after it was queued (a serial line or a pty delivers
// them apart); the next byte is then read on its own within the port's time-outs, so that the ">" ends
// the read instead of a wait for an LF that never comes.
template <typename Parse>
void TakeChunks(TSendThread& thread, const ReplyLineNumbers& numbers, Parse&& parse) {
  using Clock = std::chrono::steady_clock;
  const int silence_ms = thread.Comm().ReplySilenceMs();
  const int reply_timeout_ms = thread.Comm().ReplyTimeoutMs();
  std::int64_t lines_seen = numbers.WellFormedLines();
  auto last_line = Clock::now();
  std::array<std::uint8_t, kTransferBufferSize> chunk{};
  std::size_t count = thread.ReadToEvtChar(chunk, silence_ms);
  for (;;) {
    if (!parse(std::span<const std::uint8_t>(chunk.data(), count))) return;
    if (numbers.WellFormedLines() != lines_seen) {
      lines_seen = numbers.WellFormedLines();
      last_line = Clock::now();
    } else if (reply_timeout_ms > 0 &&
               Clock::now() - last_line > std::chrono::milliseconds(reply_timeout_ms)) {
      throw EDeviceError(std::string(Tr(kNotValidAnswer)) + "\n" +
                         TrFormat("The programmer's reply did not end: no data line came in %s s.",
                                  {SecondsText(reply_timeout_ms)}));
    }
    int wait_ms = silence_ms;
    if (count > 0 && chunk[count - 1] == static_cast<std::uint8_t>(kLF)) {
      const auto asked = Clock::now();
      if (thread.ReadBlock(1, chunk.data()) == 1) {
        count = 1;  // ">" ends the reply; any other byte begins the next line
        continue;
      }
      // The silence limit counts from the last byte: the wait for that one byte is part of it.
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
      if (silence_ms > 0) wait_ms = static_cast<int>(std::max<std::int64_t>(1, silence_ms - spent));
    }
    count = thread.ReadToEvtChar(chunk, wait_ms, silence_ms);
  }
}

}  // namespace

std::string BlockHeadLine(char letter, std::int64_t begin, std::int64_t end, int selector) {
  if (begin < 0 || begin > 0xFFFF || end < 0 || end > 0xFFFF || selector > 9 ||
      (selector < 0 && selector != kNoSelector))
    throw ERangeError();
  std::string line;
  line += letter;
  line += ' ' + Hex4(begin) + ' ' + Hex4(end);
  if (selector != kNoSelector) line += ' ' + std::to_string(selector);
  line += kCR;
  return line;
}

void ExchangeExactEcho(TSendThread& thread, const std::string& line) {
  Send(thread, line);
  if (ReadCount(thread, line.size()) != line) throw EDeviceError(kNotAnswer);
}

void ExchangeContainedEcho(TSendThread& thread, const std::string& head) {
  Send(thread, head);
  if (ReadCount(thread, head.size() + 3).find(head) == std::string::npos) throw EDeviceError(kNotAnswer);
}

void ExchangeDataLine(TSendThread& thread, const std::string& line) {
  Send(thread, line);
  if (ReadCount(thread, line.size() + 3).find(line) == std::string::npos) throw EDeviceError(kNotValidAnswer);
}

void ExchangeValueWrite(TSendThread& thread, const std::string& head, const std::string& value) {
  Send(thread, head);
  if (ReadCount(thread, head.size() + 3) != head + "\r\n-") throw EDeviceError(kNotAnswer);
  const std::string line = value + kCR;
  Send(thread, line);
  if (ReadCount(thread, line.size() + 3) != line + "\r\n>") throw EDeviceError(kNotValidAnswer);
}

void ExchangeCommand(TSendThread& thread, const std::string& line) {
  Send(thread, line);
  if (ReadCount(thread, line.size() + 3) != line + "\r\n>") throw EDeviceError(kNotValidAnswer);
}

std::string ExchangeFixedReply(TSendThread& thread, const std::string& line, int reply_chars,
                               int value_chars) {
  Send(thread, line);
  if (ReadCount(thread, line.size() + 2).find(line) == std::string::npos) throw EDeviceError(kNotAnswer);
  const std::string reply = ReadCount(thread, static_cast<std::size_t>(reply_chars));
  return reply.substr(0, static_cast<std::size_t>(value_chars));
}

std::string ExchangeIdentification(TSendThread& thread, const std::string& line, const std::string& required,
                                   const std::string& failure) {
  Send(thread, line);
  std::string text;
  thread.ReadToEvtCharStr(text);
  if (text.find(required) == std::string::npos) throw EDeviceError(failure);
  return text;
}

int AreaCellBytes(const TAreaData& area) {
  return area.Width <= 8 ? 1 : (area.Width + 7) / 8;
}

int ProgressPercent(std::int64_t position, std::int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::nearbyint(static_cast<double>(position) * 100.0 / static_cast<double>(total)));
}

void ReadAreaToStore(TSendThread& thread, const TAreaData& area, std::vector<std::uint8_t>& store, int digits,
                     int selector, const TransferProgress* progress) {
  if (progress != nullptr && progress->reset) thread.SyncCall(progress->reset);
  const BlockRange range = RangeOf(area);
  const std::int64_t total = range.cells * range.bytes_per_cell;
  ExchangeExactEcho(thread, BlockHeadLine('R', range.begin, range.end, selector));
  const std::int64_t expected =
      ExpectedReplyValues(range.cells, static_cast<int>(range.bytes_per_cell), digits);
  std::string line;
  std::int64_t position = 0;
  ReplyLineNumbers numbers;
  TakeChunks(thread, numbers, [&](std::span<const std::uint8_t> chunk) {
    const bool more = ParseReplyCounted(line, chunk, digits, position, store, &numbers);
    if (more) CheckReplyGoesOn(line, expected, position);
    if (progress != nullptr && progress->show) {
      const int percent = ProgressPercent(position, total);
      thread.SyncCall([&] { progress->show(percent); });
    }
    return more;
  });
  CheckReplyValueCount(expected, position);
  numbers.Check();
  // The right count into an image made smaller than its area: what does not fit must not vanish.
  if (static_cast<std::uint64_t>(position) > store.size())
    throw EDeviceError("The programmer sent more data than the memory image holds (byte " +
                       std::to_string(store.size()) + " of " + std::to_string(store.size()) + ")");
}

void ReadAreaToBuffer(TSendThread& thread, const TAreaData& area, std::span<std::uint8_t> buffer,
                      std::int64_t highest_index, int digits, int selector) {
  const BlockRange range = RangeOf(area);
  ExchangeExactEcho(thread, BlockHeadLine('R', range.begin, range.end, selector));
  const std::int64_t expected =
      ExpectedReplyValues(range.cells, static_cast<int>(range.bytes_per_cell), digits);
  std::string line;
  std::int64_t position = 0;
  ReplyLineNumbers numbers;
  TakeChunks(thread, numbers, [&](std::span<const std::uint8_t> chunk) {
    const bool more = ParseReplyToBuffer(line, chunk, digits, position, buffer, highest_index, &numbers);
    if (more) CheckReplyGoesOn(line, expected, position);
    return more;
  });
  CheckReplyValueCount(expected, position);
  numbers.Check();
}

void WriteAreaFromImage(TSendThread& thread, const TAreaData& area, const MemoryImage& image, int digits,
                        int selector, const TransferProgress* progress) {
  if (progress != nullptr && progress->reset) thread.SyncCall(progress->reset);
  const BlockRange range = RangeOf(area);
  const std::string head = BlockHeadLine('W', range.begin, range.end, selector);
  // Image positions 0 .. cells * bytes-per-cell - 1: the image holds the area from its first cell on.
  const std::int64_t total = range.cells * range.bytes_per_cell;
  ExchangeContainedEcho(thread, head);
  std::string line;
  line.reserve(16 * 4 + 1);
  int in_line = 0;
  for (std::int64_t position = 0; position < total; ++position) {
    AppendHex(line, image.GetByte(position), digits == 4 ? 4 : 2);
    if (++in_line == 16 || position == total - 1) {
      line += kCR;
      ExchangeDataLine(thread, line);
      line.clear();
      in_line = 0;
      if (progress != nullptr && progress->show) {
        const int percent = ProgressPercent(position + 1, total);
        thread.SyncCall([&] { progress->show(percent); });
      }
    }
  }
}

void WriteAreaValue(TSendThread& thread, const TAreaData& area, const std::string& value, int selector) {
  if (area.StartAddr < 0 || area.EndAddr < 0) throw ERangeError();
  ExchangeValueWrite(thread, BlockHeadLine('W', area.StartAddr, area.EndAddr, selector), value);
}

}  // namespace zembrix
