// S-record load (read as a stream of whole lines, every line checked before the image takes the result) and
// save (records built in large pieces and written on a second thread meanwhile).
#include "files/srec_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "files/background_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/hex_record.h"
#include "files/record_image.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// The longest S-record text accepted: as long as a HEX text may be.
constexpr std::size_t kMaxSRecordTextBytes = std::size_t{1} << 30;
// The longest record is 514 characters; a longer "line" is no S-record text (a binary file, /dev/zero).
constexpr std::size_t kMaxSRecordLineBytes = std::size_t{1} << 16;

std::string Quoted(std::string_view line) {
  constexpr std::size_t kMaxQuoted = 200;
  return line.size() <= kMaxQuoted ? std::string(line) : std::string(line.substr(0, kMaxQuoted)) + "...";
}

[[noreturn]] void Fail(const std::string& what, std::size_t number, std::string_view line) {
  throw EFileFormatError(TrFormat("%s in S-record line %s:\r\n", {what, std::to_string(number)}) +
                         Quoted(line));
}

bool AllHexDigits(std::string_view digits) {
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return kHexDigitValue[static_cast<unsigned char>(c)] >= 0; });
}

// `count` digit pairs decoded with the count known when compiling, for the usual records of 16 data bytes
// (S1, S2, S3: 20, 21 and 22 pairs), so that the loop is laid out flat.
template <std::size_t kCount>
bool DecodeFixedPairs(const char* digits, std::uint8_t* bytes, unsigned& sum) {
  return DecodeHexBytes(reinterpret_cast<const unsigned char*>(digits), kCount, bytes, sum);
}

bool DecodeRecordPairs(const char* digits, std::size_t count, std::uint8_t* bytes, unsigned& sum) {
  switch (count) {
    case 20:
      return DecodeFixedPairs<20>(digits, bytes, sum);
    case 21:
      return DecodeFixedPairs<21>(digits, bytes, sum);
    case 22:
      return DecodeFixedPairs<22>(digits, bytes, sum);
    default:
      return DecodeHexBytes(reinterpret_cast<const unsigned char*>(digits), count, bytes, sum);
  }
}

// Where a well-formed record says its line ends: "Sn", the count pair and two characters per counted byte.
std::ptrdiff_t SRecordLength(const char* p, const char* end) {
  if ((*p != 'S' && *p != 's') || end - p < 4) return 0;
  const int high = kHexDigitValue[static_cast<unsigned char>(p[2])];
  const int low = kHexDigitValue[static_cast<unsigned char>(p[3])];
  return (high | low) < 0 ? 0 : 4 + 2 * (high << 4 | low);
}

// Address field length of each record type, or 0 for a type that does not exist (S4).
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

class SRecordLoader {
 public:
  SRecordLoader(const MemoryImage& image, bool swap, std::int64_t start_count)
      : builder_(image, swap, start_count) {}

  void Line(std::string_view line, std::size_t number) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) return;
    if (line.size() < 4 || (line[0] != 'S' && line[0] != 's') || line[1] < '0' || line[1] > '9')
      Fail(Tr("Not an S-record"), number, line);
    const int type = line[1] - '0';
    if (kAddressBytes[static_cast<std::size_t>(type)] == 0) Fail(Tr("Unknown record type S4"), number, line);
    const std::string_view digits = line.substr(2);
    const std::size_t pairs = digits.size() / 2;
    // The count byte and the bytes it counts; a line of another length is refused, but a stray character
    // in it is the fault named first.
    const int count_high = kHexDigitValue[static_cast<unsigned char>(digits[0])];
    const int count_low = kHexDigitValue[static_cast<unsigned char>(digits[1])];
    if (digits.size() % 2 != 0 || (count_high | count_low) < 0 ||
        static_cast<std::size_t>(count_high << 4 | count_low) + 1 != pairs) {
      if (digits.size() % 2 != 0 || !AllHexDigits(digits))
        Fail(Tr("A character that is not a hexadecimal digit"), number, line);
      Fail(Tr("The record's length differs from its count"), number, line);
    }
    unsigned sum = 0;
    if (!DecodeRecordPairs(digits.data(), pairs, bytes_.data(), sum))
      Fail(Tr("A character that is not a hexadecimal digit"), number, line);
    const std::size_t count = bytes_[0];
    const auto address_bytes = static_cast<std::size_t>(kAddressBytes[static_cast<std::size_t>(type)]);
    if (count < address_bytes + 1) Fail(Tr("The record is too short for its address"), number, line);
    const std::uint8_t checksum = bytes_[count];
    sum -= checksum;
    if (static_cast<std::uint8_t>(~sum) != checksum) {
      Fail(TrFormat("Checksum mismatch (expected %s)", {ByteToHex(static_cast<std::uint8_t>(~sum))}), number,
           line);
    }
    std::int64_t address = bytes_[1] << 8 | bytes_[2];
    if (address_bytes >= 3) address = address << 8 | bytes_[3];
    if (address_bytes == 4) address = address << 8 | bytes_[4];
    const std::size_t data_count = count - address_bytes - 1;
    if (type >= 1 && type <= 3) {
      // The usual record of sixteen is placed with a copy of fixed size.
      const std::uint8_t* data = bytes_.data() + 1 + address_bytes;
      if (data_count == 16)
        builder_.Place(address, data, 16);
      else
        builder_.Place(address, data, data_count);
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
  std::array<std::uint8_t, 256> bytes_{};
  std::size_t data_records_ = 0;
};

std::size_t LoadLines(SRecordLoader& loader, std::string_view text, std::size_t first_line) {
  return ForEachLine(
      text, first_line, [](const char* p, const char* end) { return SRecordLength(p, end); },
      [&](std::string_view line, std::size_t number) { loader.Line(line, number); });
}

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
  out = EncodeHexBytes(data, count, out, sum);
  out = PutByte(out, static_cast<std::uint8_t>(~sum));
  *out++ = '\n';
  return out;
}

}  // namespace

void LoadSRecordText(std::string_view text, MemoryImage& image, bool swap, std::int64_t start_count) {
  SRecordLoader loader(image, swap, start_count);
  LoadLines(loader, text, 1);
  loader.Finish(image);
}

void LoadSRecordStream(const TextSource& source, const std::string& path, MemoryImage& image, bool swap,
                       std::int64_t start_count, std::size_t buffer_bytes) {
  SRecordLoader loader(image, swap, start_count);
  ReadTextLines(
      source, path, {"S-record", kMaxSRecordTextBytes, kMaxSRecordLineBytes, buffer_bytes},
      [&](std::string_view piece, std::size_t first_line) { return LoadLines(loader, piece, first_line); });
  loader.Finish(image);
}

void LoadSRecordFile(const std::string& path, MemoryImage& image, bool swap, std::int64_t start_count) {
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  if (size > static_cast<std::int64_t>(kMaxSRecordTextBytes)) {
    throw EFileError("File \"" + path + "\" is longer than " + std::to_string(kMaxSRecordTextBytes) +
                     " bytes");
  }
  LoadSRecordStream(FileTextSource(file.Get(), path), path, image, swap, start_count);
}

void WriteSRecordText(const MemoryImage& image, bool swap,
                      const std::function<void(std::string_view)>& sink) {
  const bool exchange = swap && image.IsWord();
  const PageStore& store = image.Store();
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
      std::uint8_t record[16];
      out = PutRecord(out, data_type, address, address_bytes,
                      store.Contiguous(static_cast<std::size_t>(offset), static_cast<std::size_t>(n), record),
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
