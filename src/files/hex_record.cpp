// Decoding, checking and building single Intel HEX lines.
#include "files/hex_record.h"

#include <cstring>

#include "files/file_errors.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// Error texts quote the line; a runaway "line" (a binary file read as HEX) is cut so the message stays
// readable.
std::string QuotedLine(std::string_view line) {
  constexpr std::size_t kMaxQuoted = 200;
  if (line.size() <= kMaxQuoted) return std::string(line);
  return std::string(line.substr(0, kMaxQuoted)) + "...";
}

// The messages users know, as they stand, then the line's number in plain words (0: not known).
std::string WithLineNumber(std::string message, std::size_t line_number) {
  if (line_number > 0) message += TrFormat("\r\nLine %s of the file.", {std::to_string(line_number)});
  return message;
}

[[noreturn]] void Fail(std::string_view text, std::size_t line_number, std::string_view line) {
  // The texts are string literals, so their data ends in a NUL as gettext needs.
  throw EHexFormatError(WithLineNumber(Tr(text.data()) + QuotedLine(line), line_number));
}

[[noreturn]] void FailNumbered(const std::string& what, std::size_t line_number, std::string_view line) {
  throw EHexFormatError(TrFormat("%s in HEX line %s:\r\n", {what, std::to_string(line_number)}) +
                        QuotedLine(line));
}

// The byte from the two characters at `pos`, or -1 when either is missing or not a hex digit.
int ByteAt(std::string_view line, std::size_t pos) {
  if (pos + 2 > line.size()) return -1;
  const int high = kHexDigitValue[static_cast<unsigned char>(line[pos])];
  const int low = kHexDigitValue[static_cast<unsigned char>(line[pos + 1])];
  if ((high | low) < 0) return -1;
  return high << 4 | low;
}

}  // namespace

HexRecord ParseHexLine(std::string_view line, std::size_t line_number, std::array<std::uint8_t, 256>& data) {
  HexRecord record;
  if (line.empty() || line[0] != ':') return record;
  if (line.size() >= 9 && line[7] == '0' && line[8] == '1') {
    record.kind = HexRecordKind::kEnd;
    return record;
  }

  const int count = ByteAt(line, 1);
  const int address_high = ByteAt(line, 3);
  const int address_low = ByteAt(line, 5);
  if (count < 0 || address_high < 0 || address_low < 0) Fail(kHexAddressError, line_number, line);
  const int type = ByteAt(line, 7);
  if (type < 0) FailNumbered(Tr("Record type is not a hexadecimal number"), line_number, line);
  if (type > 5)
    FailNumbered(TrFormat("Unknown record type %s", {ByteToHex(static_cast<std::uint8_t>(type))}),
                 line_number, line);

  unsigned sum = static_cast<unsigned>(count + address_high + address_low + type);
  if (line.size() < 9 + 2 * static_cast<std::size_t>(count)) Fail(kHexDataError, line_number, line);
  // The whole field is there: decode eight digits at a time, then the rest without a branch per byte,
  // and look at the fault flag once.
  const auto* digits = reinterpret_cast<const unsigned char*>(line.data()) + 9;
  int fault = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4, digits += 8) {
    std::uint32_t four;
    if (!DecodeEightDigits(digits, four)) Fail(kHexDataError, line_number, line);
    std::memcpy(data.data() + i, &four, 4);
    const std::uint32_t halves = (four & 0x00FF00FFu) + ((four >> 8) & 0x00FF00FFu);
    sum += (halves & 0xFFFFu) + (halves >> 16);
  }
  for (; i < count; ++i, digits += 2) {
    const int high = kHexDigitValue[digits[0]];
    const int low = kHexDigitValue[digits[1]];
    fault |= high | low;
    const auto value = static_cast<std::uint8_t>((high << 4) | low);
    data[static_cast<std::size_t>(i)] = value;
    sum += value;
  }
  if (fault < 0) Fail(kHexDataError, line_number, line);
  const auto expected = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
  const std::size_t checksum_pos = 9 + 2 * static_cast<std::size_t>(count);
  if (ByteAt(line, checksum_pos) != expected) {
    throw EHexFormatError(WithLineNumber(
        std::string(Tr(kHexChecksumError.data())) + QuotedLine(line) + "\r\nCRC=" + ByteToHex(expected),
        line_number));
  }
  // Whatever follows the two checksum digits is not part of the record; stored files may carry text there.

  record.count = static_cast<std::uint8_t>(count);
  record.address = static_cast<std::uint16_t>(address_high << 8 | address_low);
  switch (type) {
    case 0:
      record.kind = HexRecordKind::kData;
      break;
    case 2:
    case 4:
      if (count != 2) FailNumbered(Tr("Address record without two data bytes"), line_number, line);
      record.kind = type == 2 ? HexRecordKind::kSegmentBase : HexRecordKind::kLinearBase;
      record.base = std::uint32_t{data[0]} << 8 | data[1];
      record.base <<= type == 2 ? 4 : 16;
      record.count = 0;
      break;
    default:  // 03 and 05, start addresses: nothing to store
      if (count != 4) FailNumbered(Tr("Start address record without four data bytes"), line_number, line);
      record.count = 0;
      break;
  }
  return record;
}

std::string MakeHexDataRecord(std::size_t count, std::uint16_t address, std::size_t offset,
                              const std::uint8_t* store) {
  const auto high = static_cast<std::uint8_t>(address >> 8);
  const auto low = static_cast<std::uint8_t>(address & 0xFF);
  std::string line =
      ":" + ByteToHex(static_cast<std::uint8_t>(count)) + ByteToHex(high) + ByteToHex(low) + "00";
  unsigned sum = static_cast<unsigned>(count + high + low);
  for (std::size_t i = 0; i < count; ++i) {
    line += ByteToHex(store[offset + i]);
    sum += store[offset + i];
  }
  line += ByteToHex(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
  line += '\r';
  return line;
}

std::string MakeHexAddrRecord(std::uint16_t upper) {
  const auto high = static_cast<std::uint8_t>(upper >> 8);
  const auto low = static_cast<std::uint8_t>(upper & 0xFF);
  return ":02000004" + ByteToHex(high) + ByteToHex(low) +
         ByteToHex(static_cast<std::uint8_t>(0x100 - ((6 + high + low) & 0xFF))) + "\r\n";
}

}  // namespace zembrix
