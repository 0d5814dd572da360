// The sentences for the line error flags, as the transport thread reports them.
#include <array>
#include <cstdio>

#include "link/send_thread.h"
#include "text/translate.h"

namespace zembrix {

namespace {

struct ErrorSentence {
  std::uint32_t flag;
  const char* sentence;
};

constexpr std::array<ErrorSentence, 11> kErrorSentences = {{
    {0x0010, TrMark("The hardware detected a break condition.")},
    {0x0008, TrMark("The hardware detected a framing error.")},
    {0x0400, TrMark("An I/O error occurred during communications with the device.")},
    {0x0002, TrMark("A character-buffer overrun has occurred. The next character is lost.")},
    {0x0004, TrMark("The hardware detected a parity error.")},
    {0x0800, TrMark("A parallel device is not selected.")},
    {0x8000, TrMark("The requested mode is not supported, or the hFile parameter is invalid.")},
    {0x1000, TrMark("A parallel device signaled that it is out of paper.")},
    {0x0200, TrMark("A time-out occurred on a parallel device.")},
    {0x0001, TrMark("An input buffer overflow has occurred.")},
    {0x0100, TrMark("The application tried to transmit a character, but the output buffer was full.")},
}};

}  // namespace

std::string CommErrorsText(std::uint32_t flags) {
  std::string text;
  for (const auto& entry : kErrorSentences) {
    if (flags & entry.flag) {
      text += Tr(entry.sentence);
      text += "\n\r";
    }
  }
  return text;
}

std::string CommErrorsMessage(std::uint32_t flags) {
  char head[32];
  std::snprintf(head, sizeof head, "Error: %X\n\r", flags);
  return head + CommErrorsText(flags);
}

}  // namespace zembrix
