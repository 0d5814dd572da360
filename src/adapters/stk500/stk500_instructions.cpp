// Instruction batches as STK500 version 1 messages.
#include "adapters/stk500/stk500_instructions.h"

#include <algorithm>
#include <vector>

#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {

namespace {

constexpr std::uint8_t kProgrammingEnable = 0xAC;
constexpr std::uint8_t kEnableEcho = 0x53;
constexpr std::uint8_t kReadLow = 0x20;
constexpr std::uint8_t kReadHigh = 0x28;
constexpr std::uint8_t kReadEeprom = 0xA0;
constexpr std::uint8_t kLoadLow = 0x40;
constexpr std::uint8_t kLoadHigh = 0x48;
constexpr std::uint8_t kWritePage = 0x4C;
constexpr std::uint8_t kExtendedAddress = 0x4D;
constexpr std::uint8_t kReadSignature = 0x30;

constexpr const char* kTargetSilent = TrMark(
    "The Arduino answers, but the target chip does not: its signature reads %s. Check the wiring "
    "(Arduino pin 10 to the chip's RESET, 11 to MOSI, 12 to MISO, 13 to SCK, and ground), the chip's "
    "power and its clock. A chip whose RSTDISBL or DWEN fuse is programmed no longer answers in "
    "circuit.");

std::uint16_t Address(const Stk500Instruction& i) {
  return static_cast<std::uint16_t>(i[1] << 8 | i[2]);
}

bool IsFlashRead(const Stk500Instruction& i) {
  return i[0] == kReadLow || i[0] == kReadHigh;
}

bool IsLoad(const Stk500Instruction& i) {
  return i[0] == kLoadLow || i[0] == kLoadHigh;
}

}  // namespace

std::uint32_t Stk500Answer(const Stk500Instruction& instruction, std::uint8_t data) {
  return static_cast<std::uint32_t>(instruction[0]) << 16 | static_cast<std::uint32_t>(instruction[1]) << 8 |
         data;
}

Stk500InstructionRunner::Stk500InstructionRunner(Stk500Programmer& programmer,
                                                 const stk500::DeviceParameters& device)
    : programmer_(programmer), device_(device) {}

void Stk500InstructionRunner::Run(std::span<const Stk500Instruction> in, std::span<std::uint32_t> answers) {
  for (std::size_t at = 0; at < in.size();) {
    std::size_t taken = Enable(in, at, answers);
    if (taken == 0) taken = ReadRun(in, at, answers);
    if (taken == 0) taken = PageWrite(in, at, answers);
    if (taken == 0) {
      const Stk500Instruction& i = in[at];
      answers[at] = Stk500Answer(i, programmer_.Universal(i[0], i[1], i[2], i[3]));
      if (i[0] == kExtendedAddress) extended_ = i[2];
      taken = 1;
    }
    at += taken;
  }
}

void Stk500InstructionRunner::Leave() {
  if (!in_prog_mode_) return;
  in_prog_mode_ = false;
  programmer_.LeaveProgMode();
}

std::size_t Stk500InstructionRunner::Enable(std::span<const Stk500Instruction> in, std::size_t at,
                                            std::span<std::uint32_t> answers) {
  const Stk500Instruction& i = in[at];
  if (i[0] != kProgrammingEnable || i[1] != kEnableEcho) return 0;
  if (!in_prog_mode_) {
    programmer_.SetDevice(device_);
    programmer_.EnterProgMode();
    in_prog_mode_ = true;
    extended_ = 0;
    CheckTarget();
  }
  answers[at] = Stk500Answer(i, i[2]);
  return 1;
}

void Stk500InstructionRunner::CheckTarget() {
  // The sketch enters programming mode without looking at the chip's echo; a chip that is not there (or
  // not clocked) shows as a signature of all ones or all zeros.
  std::array<std::uint8_t, 3> signature{};
  for (std::uint8_t k = 0; k < 3; ++k) signature[k] = programmer_.Universal(kReadSignature, 0x00, k, 0x00);
  const bool ones = std::all_of(signature.begin(), signature.end(), [](std::uint8_t b) { return b == 0xFF; });
  const bool zeros =
      std::all_of(signature.begin(), signature.end(), [](std::uint8_t b) { return b == 0x00; });
  if (!ones && !zeros) return;
  std::string text;
  for (std::uint8_t b : signature) {
    if (!text.empty()) text += ' ';
    AppendHex(text, b, 2);
  }
  throw EStk500Error(TrFormat(kTargetSilent, {text}));
}

std::size_t Stk500InstructionRunner::ReadRun(std::span<const Stk500Instruction> in, std::size_t at,
                                             std::span<std::uint32_t> answers) {
  const bool flash = IsFlashRead(in[at]) && extended_ == 0;
  const bool eeprom = in[at][0] == kReadEeprom;
  if (!flash && !eeprom) return 0;
  // Flash reads count words, two bytes each; EEPROM reads start at an even byte, since the address the
  // programmer takes is a word address for both.
  const std::uint32_t unit = flash ? 2 : 1;
  const std::uint32_t first = flash ? Address(in[at]) : Address(in[at]) & ~1u;
  const std::uint32_t span = stk500::kMaxBlock / unit;
  std::size_t end = at;
  std::uint32_t last = first;
  while (end < in.size()) {
    const Stk500Instruction& i = in[end];
    if (flash ? !IsFlashRead(i) : i[0] != kReadEeprom) break;
    const std::uint32_t address = Address(i);
    if (address < first || address >= first + span) break;
    last = std::max(last, address);
    ++end;
  }
  if (end - at < 2) return 0;  // one instruction costs less as UNIVERSAL
  std::vector<std::uint8_t> data((last - first + 1) * unit);
  programmer_.LoadAddress(static_cast<std::uint16_t>(flash ? first : first / 2));
  programmer_.ReadPage(flash ? stk500::Memory::kFlash : stk500::Memory::kEeprom, data);
  for (std::size_t k = at; k < end; ++k) {
    const Stk500Instruction& i = in[k];
    const std::size_t offset = (Address(i) - first) * unit;
    // Flash comes as each word's low byte, then its high byte.
    const std::uint8_t value = flash ? data[offset + (i[0] == kReadHigh ? 1 : 0)] : data[offset];
    answers[k] = Stk500Answer(i, value);
  }
  return end - at;
}

std::size_t Stk500InstructionRunner::PageWrite(std::span<const Stk500Instruction> in, std::size_t at,
                                               std::span<std::uint32_t> answers) {
  const std::uint32_t page_words = device_.flash_page / 2u;
  if (page_words == 0 || extended_ != 0 || !IsLoad(in[at])) return 0;
  std::size_t end = at;
  while (end < in.size() && IsLoad(in[end])) ++end;
  if (end == in.size() || in[end][0] != kWritePage) return 0;
  // The page buffer as the loads leave it: words not loaded stay erased, which programs nothing.
  std::vector<std::uint16_t> words(page_words, 0xFFFF);
  std::uint32_t used = 0;
  for (std::size_t k = at; k < end; ++k) {
    const Stk500Instruction& i = in[k];
    const std::uint32_t index = Address(i) % page_words;
    std::uint16_t& word = words[index];
    word = i[0] == kLoadHigh ? static_cast<std::uint16_t>((word & 0x00FF) | i[3] << 8)
                             : static_cast<std::uint16_t>((word & 0xFF00) | i[3]);
    used = std::max(used, index + 1);
  }
  std::vector<std::uint8_t> data;
  data.reserve(used * 2);
  for (std::uint32_t k = 0; k < used; ++k) {
    data.push_back(static_cast<std::uint8_t>(words[k] & 0xFF));
    data.push_back(static_cast<std::uint8_t>(words[k] >> 8));
  }
  const std::uint32_t address = Address(in[end]);
  programmer_.LoadAddress(static_cast<std::uint16_t>(address - address % page_words));
  // A page of more than 256 bytes goes in two blocks, the second from its own address.
  for (std::size_t offset = 0; offset < data.size(); offset += stk500::kMaxBlock) {
    const std::size_t n = std::min(stk500::kMaxBlock, data.size() - offset);
    if (offset > 0)
      programmer_.LoadAddress(static_cast<std::uint16_t>(address - address % page_words + offset / 2));
    programmer_.ProgPage(stk500::Memory::kFlash, std::span(data).subspan(offset, n));
  }
  for (std::size_t k = at; k <= end; ++k) answers[k] = Stk500Answer(in[k], in[k][2]);
  return end - at + 1;
}

}  // namespace zembrix
