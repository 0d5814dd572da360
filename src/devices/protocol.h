// The programmer's wire protocol from the host's side: head lines, the six exchange patterns with their
// checks and messages, and the generic block and value transfers. Everything here runs on the operation's
// transport thread and uses only its port operations.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "devices/description.h"
#include "image/memory_image.h"

namespace zembrix {

class TSendThread;

inline constexpr int kNoSelector = -1;  // program memory: the head line carries no selector
inline constexpr char kCR = '\r';
inline constexpr char kLF = '\n';
inline constexpr char kETX = '\x03';

// "R 0000 01FF" + (" " + selector) + CR. begin and end must lie in 0..0xFFFF and selector in 0..9 (or
// kNoSelector), else ERangeError before anything is sent.
std::string BlockHeadLine(char letter, std::int64_t begin, std::int64_t end, int selector);

// The two fixed configuration reads.
inline constexpr const char* kReadFuseLine = "R 0 0 2\r";
inline constexpr const char* kReadSignatureLine = "R 0 0 3\r";
inline constexpr int kFuseReplyChars = 5;       // the byte is the first 2
inline constexpr int kSignatureReplyChars = 9;  // the three bytes are the first 6

// A: send; the next n characters must be the line itself ("Is not answer from programmer!").
void ExchangeExactEcho(TSendThread& thread, const std::string& line);
// B, head step: send; the line must occur in the next n + 3 characters ("Is not answer ...").
void ExchangeContainedEcho(TSendThread& thread, const std::string& head);
// B, data step: send; the line must occur in the next n + 3 characters ("Is not valid answer ...").
void ExchangeDataLine(TSendThread& thread, const std::string& line);
// C: head then value; each answered by its echo, CR, LF and "-" (head) or ">" (value), exactly.
void ExchangeValueWrite(TSendThread& thread, const std::string& head, const std::string& value);
// D: send; the next n + 3 characters must be the line, CR, LF and ">" ("Is not valid answer ...").
void ExchangeCommand(TSendThread& thread, const std::string& line);
// E: send; the line must occur in the next n + 2 characters; then read reply_chars more and return the
// first value_chars of them.
std::string ExchangeFixedReply(TSendThread& thread, const std::string& line, int reply_chars,
                               int value_chars);
// F: send; take what has arrived by the event character; it must contain required, else EDeviceError with
// failure. Returns the text taken.
std::string ExchangeIdentification(TSendThread& thread, const std::string& line, const std::string& required,
                                   const std::string& failure);

// Progress of a transfer, called through the thread's SyncCall: reset at the start, then the percentage.
struct TransferProgress {
  std::function<void()> reset;
  std::function<void(int percent)> show;
};

// Bytes per cell of an area: ceil(Width / 8), at least 1.
int AreaCellBytes(const TAreaData& area);

// position * 100 / total rounded to the nearest integer, halves to even; 0 when total is 0.
int ProgressPercent(std::int64_t position, std::int64_t total);

// Block read of the area into store (pattern A and the data lines), progress once per chunk. Both block
// reads end with "Is not valid answer from programmer!" unless exactly the values the head line asked
// for came (see CheckReplyValueCount).
void ReadAreaToStore(TSendThread& thread, const TAreaData& area, std::vector<std::uint8_t>& store, int digits,
                     int selector, const TransferProgress* progress);
// Block read into a buffer with its highest index; no progress.
void ReadAreaToBuffer(TSendThread& thread, const TAreaData& area, std::span<std::uint8_t> buffer,
                      std::int64_t highest_index, int digits, int selector);
// Block write of image positions 0 .. cells * bytes-per-cell - 1, sixteen values a line (pattern B),
// progress once per line.
void WriteAreaFromImage(TSendThread& thread, const TAreaData& area, const MemoryImage& image, int digits,
                        int selector, const TransferProgress* progress);
// Value write of one caller-formatted value line to the area (pattern C).
void WriteAreaValue(TSendThread& thread, const TAreaData& area, const std::string& value, int selector);

}  // namespace zembrix
