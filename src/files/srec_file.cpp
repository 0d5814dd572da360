// S-record load (the whole text checked, then placed as one step) and save (records built in large
// pieces and written on a second thread meanwhile).
#include "files/srec_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include "files/background_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/record_image.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// The longest S-record text accepted: as long as a HEX text may be.
constexpr std::size_t kMaxSRecordTextBytes = std::size_t{1} << 30;

std::string Quoted(std::string_view line) {
  constexpr std::size_t kMaxQuoted = 200;
  return line.size() <= kMaxQuoted ? std::string(line) : std::string(line.substr(0, kMaxQuoted)) + "...";
}

[[noreturn]] void Fail(const std::string& what, std::size_t number, std::string_view line) {
  throw EFileFormatError(TrFormat("%s in S-record line %s:\r\n", {what, std::to_string(number)}) +
                         Quoted(line));
}

// The bytes of the digit pairs after "Sn"; false when a character is not a hex digit or one is left over.
bool DecodePairs(std::string_view digits, std::vector<std::uint8_t>& bytes) {
  if (digits.size() % 2 != 0) return false;
  bytes.resize(digits.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = kHexDigitValue[static_cast<unsigned char>(digits[2 * i])];
    const int low = kHexDigitValue[static_cast<unsigned char>(digits[2 * i + 1])];
    if ((high | low) < 0) return false;
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

// Address field length of each record type, or 0 for a type that does not exist (S4).
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

class SRecordLoader {
 public:
  SRecordLoader(const MemoryImage& image, bool swap, std::size_t text_size, std::int64_t start_count)
      : builder_(image, swap, text_size / 2, start_count) {}

  void Line(std::string_view line, std::size_t number) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) return;
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
      Fail(Tr("Not an S-record"), number, line);
    const int type = line[1] - '0';
    if (kAddressBytes[static_cast<std::size_t>(type)] == 0) Fail(Tr("Unknown record type S4"), number, line);
    if (!DecodePairs(line.substr(2), bytes_))
      Fail(Tr("A character that is not a hexadecimal digit"), number, line);
    const std::size_t count = bytes_[0];
    if (count + 1 != bytes_.size()) Fail(Tr("The record's length differs from its count"), number, line);
    const auto address_bytes = static_cast<std::size_t>(kAddressBytes[static_cast<std::size_t>(type)]);
    if (count < address_bytes + 1) Fail(Tr("The record is too short for its address"), number, line);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes_.size(); ++i) sum += bytes_[i];
    if (static_cast<std::uint8_t>(~sum) != bytes_.back()) {
      Fail(TrFormat("Checksum mismatch (expected %s)", {ByteToHex(static_cast<std::uint8_t>(~sum))}), number,
           line);
    }
    std::int64_t address = 0;
    for (std::size_t i = 1; i <= address_bytes; ++i) address = address << 8 | bytes_[i];
    const std::size_t data_count = count - address_bytes - 1;
    if (type >= 1 && type <= 3) {
      builder_.Place(address, bytes_.data() + 1 + address_bytes, data_count);
      ++data_records_;
    } else if ((type == 5 || type == 6) && data_count != 0) {
      Fail(Tr("A count record with data"), number, line);
    }
  }

  void Finish(MemoryImage& image) {
    if (data_records_ == 0) throw EFileFormatError(Tr("No S-record data records in the file"));
    builder_.Finish(image);
  }

 private:
  RecordImageBuilder builder_;
  std::vector<std::uint8_t> bytes_;
  std::size_t data_records_ = 0;
};

char* PutByte(char* out, std::uint8_t value) {
  out[0] = kUpperHexDigits[value >> 4];
  out[1] = kUpperHexDigits[value & 15];
  return out + 2;
}

// One record with its LF: type digit, address of `address_bytes` bytes, data.
char* PutRecord(char* out, int type, std::uint32_t address, int address_bytes, const std::uint8_t* data,
                std::size_t count) {
  *out++ = 'S';
  *out++ = static_cast<char>('0' + type);
  const auto length = static_cast<std::uint8_t>(address_bytes + count + 1);
  unsigned sum = length;
  out = PutByte(out, length);
  for (int shift = (address_bytes - 1) * 8; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(address >> shift);
    sum += byte;
    out = PutByte(out, byte);
  }
  for (std::size_t i = 0; i < count; ++i) {
    sum += data[i];
    out = PutByte(out, data[i]);
  }
  out = PutByte(out, static_cast<std::uint8_t>(~sum));
  *out++ = '\n';
  return out;
}

}  // namespace

void LoadSRecordText(std::string_view text, MemoryImage& image, bool swap, std::int64_t start_count) {
  SRecordLoader loader(image, swap, text.size(), start_count);
  std::size_t number = 1;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) end = text.size();
    loader.Line(text.substr(begin, end - begin), number++);
    begin = end;
    if (begin < text.size() && text[begin] == '\r') ++begin;
    if (begin < text.size() && text[begin] == '\n') ++begin;
  }
  loader.Finish(image);
}

void LoadSRecordFile(const std::string& path, MemoryImage& image, bool swap, std::int64_t start_count) {
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  std::string text(size > 0 ? static_cast<std::size_t>(size) + 1 : std::size_t{1} << 16, '\0');
  std::size_t got = 0;
  for (;;) {
    got += ReadUpTo(file.Get(), path, reinterpret_cast<std::uint8_t*>(text.data()) + got, text.size() - got);
    if (got < text.size()) break;
    if (got > kMaxSRecordTextBytes) {
      throw EFileError("File \"" + path + "\" is longer than " + std::to_string(kMaxSRecordTextBytes) +
                       " bytes");
    }
    text.resize(text.size() * 2);
  }
  text.resize(got);
  LoadSRecordText(text, image, swap, start_count);
}

void WriteSRecordText(const MemoryImage& image, bool swap,
                      const std::function<void(std::string_view)>& sink) {
  const bool exchange = swap && image.IsWord();
  const auto& store = image.Store();
  const auto data_count = static_cast<std::int64_t>(store.size());
  const std::int64_t begin = image.BegAddr();
  const std::int64_t written_count = exchange && data_count % 2 != 0 ? data_count + 1 : data_count;
  const std::int64_t highest = begin + written_count - 1;
  if (highest > 0xFFFFFFFF) throw EFileError("Cannot write addresses above 0xFFFFFFFF to an S-record file");
  const int address_bytes = highest <= 0xFFFF ? 2 : highest <= 0xFFFFFF ? 3 : 4;
  const int data_type = address_bytes - 1;

  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::size_t kLongestLine = 2 + 2 * (1 + 4 + 16 + 1) + 1;
  std::string buffer(kChunk + kLongestLine * 2, '\0');
  char* const start = buffer.data();
  char* out = PutRecord(start, 0, 0, 2, nullptr, 0);
  std::uint8_t pairs[16];
  std::int64_t records = 0;
  for (std::int64_t offset = 0; offset < written_count;) {
    const std::int64_t n = std::min<std::int64_t>(16, written_count - offset);
    const auto address = static_cast<std::uint32_t>(begin + offset);
    if (!exchange) {
      out = PutRecord(out, data_type, address, address_bytes, store.data() + offset,
                      static_cast<std::size_t>(n));
    } else {
      for (std::int64_t i = 0; i < n; ++i)
        pairs[i] = image.GetByte(i % 2 == 0 ? offset + i + 1 : offset + i - 1);
      out = PutRecord(out, data_type, address, address_bytes, pairs, static_cast<std::size_t>(n));
    }
    offset += n;
    ++records;
    if (static_cast<std::size_t>(out - start) >= kChunk) {
      sink(std::string_view(start, static_cast<std::size_t>(out - start)));
      out = start;
    }
  }
  if (records <= 0xFFFF)
    out = PutRecord(out, 5, static_cast<std::uint32_t>(records), 2, nullptr, 0);
  else if (records <= 0xFFFFFF)
    out = PutRecord(out, 6, static_cast<std::uint32_t>(records), 3, nullptr, 0);
  // S9, S8 or S7: the end record whose address field matches the data records'.
  out = PutRecord(out, 11 - address_bytes, 0, address_bytes, nullptr, 0);
  sink(std::string_view(start, static_cast<std::size_t>(out - start)));
}

void SaveSRecordFile(const std::string& path, const MemoryImage& image, bool swap) {
  BackgroundFileWriter writer(path);
  WriteSRecordText(image, swap, [&](std::string_view piece) { writer.Write(piece); });
  writer.Commit();
}

}  // namespace zembrix
