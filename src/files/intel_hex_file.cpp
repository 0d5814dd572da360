// Intel HEX load (one pass over the file, read in large pieces) and save (text built in large buffers and
// written on a second thread meanwhile).
#include "files/intel_hex_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/background_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/hex_record.h"
#include "files/record_image.h"
#include "files/text_lines.h"

namespace zembrix {
namespace {

constexpr std::int64_t kFirstRefusedAddress = RecordImageBuilder::kFirstRefusedAddress;
// A HEX text this long cannot describe a sensible image; refusing it bounds the time a load can take.
constexpr std::size_t kMaxHexTextBytes = std::size_t{1} << 30;
// No record is this long (the longest is 521 characters); a longer "line" is not HEX text at all (a binary
// file, /dev/zero), and refusing it keeps the read buffer at its first size.
constexpr std::size_t kMaxHexLineBytes = std::size_t{1} << 16;

// Where a well-formed record says its line ends: 11 characters and two for each data byte.
std::ptrdiff_t HexRecordLength(const char* p, const char* end) {
  if (*p != ':' || end - p < 3) return 0;
  const int high = kHexDigitValue[static_cast<unsigned char>(p[1])];
  const int low = kHexDigitValue[static_cast<unsigned char>(p[2])];
  return (high | low) < 0 ? 0 : 11 + 2 * (high << 4 | low);
}

// Builds the new store from the lines handed to it, beside the image; the image takes it in Finish only
// when every line was good. A size refusal is remembered, not raised at once, so that a bad line further
// on is still the error reported.
class HexLoader {
 public:
  HexLoader(const MemoryImage& image, bool swap, std::int64_t start_count)
      : builder_(image, swap, start_count) {}

  void Line(std::string_view line, std::size_t number) {
    if (!line.empty() && line[0] == ':') records_ = true;
    if (SixteenByteDataLine(line)) return;
    const HexRecord record = ParseHexLine(line, number, data_);
    if (record.kind == HexRecordKind::kSegmentBase || record.kind == HexRecordKind::kLinearBase) {
      base_ = record.base;
      return;
    }
    if (record.kind == HexRecordKind::kData)
      builder_.Place(base_ + record.address, data_.data(), record.count);
  }

  // A text without a single record is no HEX file, not a blank image.
  void Finish(MemoryImage& image, const std::string& name) {
    if (!records_) throw EFileError(name + " holds no Intel HEX record");
    builder_.Finish(image);
  }

 private:
  // The usual line, a good data record of sixteen bytes with nothing after it, decoded without the
  // general parser; anything else (a fault included) goes there, which also words the error.
  bool SixteenByteDataLine(std::string_view line) {
    constexpr std::size_t kLength = 1 + 2 * (4 + 16 + 1);
    if (line.size() != kLength || line[0] != ':' || line[1] != '1' || line[2] != '0' || line[7] != '0' ||
        line[8] != '0') {
      return false;
    }
    // Count, address, type, sixteen data bytes and the checksum, which make all of them add up to 0
    // modulo 256.
    std::uint8_t record[21];
    unsigned sum = 0;
    if (!DecodeHexBytes(reinterpret_cast<const unsigned char*>(line.data()) + 1, 21, record, sum) ||
        (sum & 0xFF) != 0)
      return false;
    builder_.Place(base_ + (record[1] << 8 | record[2]), record + 4, 16);
    return true;
  }

  RecordImageBuilder builder_;
  std::array<std::uint8_t, 256> data_{};
  std::int64_t base_ = 0;
  bool records_ = false;
};

}  // namespace

void LoadHexText(std::string_view text, MemoryImage& image, bool swap, std::int64_t start_count) {
  HexLoader loader(image, swap, start_count);
  ForEachLine(
      text, 1, [](const char* p, const char* end) { return HexRecordLength(p, end); },
      [&](std::string_view line, std::size_t number) { loader.Line(line, number); });
  loader.Finish(image, "The text");
}

void LoadHexFile(const std::string& path, MemoryImage& image, bool swap, std::int64_t start_count) {
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  // A file longer than any HEX text of an image is refused before it is read.
  if (size > static_cast<std::int64_t>(kMaxHexTextBytes))
    throw EFileError("File \"" + path + "\" is longer than " + std::to_string(kMaxHexTextBytes) + " bytes");
  HexLoader loader(image, swap, start_count);
  ReadTextLines(FileTextSource(file.Get(), path), path, {"Intel HEX", kMaxHexTextBytes, kMaxHexLineBytes},
                [&](std::string_view piece, std::size_t first_line) {
                  return ForEachLine(
                      piece, first_line,
                      [](const char* p, const char* end) { return HexRecordLength(p, end); },
                      [&](std::string_view line, std::size_t number) { loader.Line(line, number); });
                });
  loader.Finish(image, "File \"" + path + "\"");
}

namespace {

// "00".."FF" as character pairs, so that a byte costs one two-byte copy.
constexpr std::array<char, 512> kHexPairs = [] {
  std::array<char, 512> table{};
  for (int i = 0; i < 256; ++i) {
    table[2 * i] = kUpperHexDigits[i >> 4];
    table[2 * i + 1] = kUpperHexDigits[i & 15];
  }
  return table;
}();

inline char* PutByte(char* out, std::uint8_t value) {
  out[0] = kHexPairs[2 * value];
  out[1] = kHexPairs[2 * value + 1];
  return out + 2;
}

// One record line with CR LF; `bytes` are the record's data in file order.
char* PutRecord(char* out, std::uint8_t type, std::uint16_t address, const std::uint8_t* bytes,
                std::size_t count) {
  *out++ = ':';
  const auto high = static_cast<std::uint8_t>(address >> 8);
  const auto low = static_cast<std::uint8_t>(address & 0xFF);
  unsigned sum = static_cast<unsigned>(count) + high + low + type;
  out = PutByte(out, static_cast<std::uint8_t>(count));
  out = PutByte(out, high);
  out = PutByte(out, low);
  out = PutByte(out, type);
  out = EncodeHexBytes(bytes, count, out, sum);
  out = PutByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

void WriteHexText(const MemoryImage& image, bool swap, const std::function<void(std::string_view)>& sink) {
  const bool exchange = swap && image.IsWord();
  const PageStore& store = image.Store();
  const std::int64_t data_count = static_cast<std::int64_t>(store.size());
  const std::int64_t begin = image.BegAddr();
  // With the exchange a record must hold whole pairs, or the byte at its end would be lost; a record
  // then may run one byte past a 64 KiB boundary, and the last one is completed with a fill byte.
  const std::int64_t written_count = exchange && data_count % 2 != 0 ? data_count + 1 : data_count;
  if (begin + written_count - 1 >= kFirstRefusedAddress) {
    throw EFileError("Cannot write addresses at 0x80000000 or above to a HEX file");
  }

  constexpr std::size_t kChunk = std::size_t{1} << 20;
  constexpr std::size_t kLongestLine = 1 + 2 * (4 + 16 + 1) + 2 + 17;  // a data record and an address record
  std::string buffer(kChunk + kLongestLine * 2, '\0');
  char* const start = buffer.data();
  char* out = start;
  std::int64_t last_upper = 0;
  std::uint8_t pairs[18];

  for (std::int64_t offset = 0; offset < written_count;) {
    const std::int64_t address = begin + offset;
    const std::int64_t upper = address >> 16;
    if (upper != last_upper) {
      const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)};
      out = PutRecord(out, 4, 0, value, 2);
      last_upper = upper;
    }
    std::int64_t n = std::min<std::int64_t>({16, 0x10000 - (address & 0xFFFF), written_count - offset});
    const std::uint16_t field = static_cast<std::uint16_t>(address & 0xFFFF);
    if (!exchange) {
      std::uint8_t record[16];
      out = PutRecord(out, 0, field,
                      store.Contiguous(static_cast<std::size_t>(offset), static_cast<std::size_t>(n), record),
                      static_cast<std::size_t>(n));
    } else {
      if (n % 2 != 0) ++n;  // only where an odd BegAddr puts a 64 KiB boundary inside a pair
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t index = i % 2 == 0 ? offset + i + 1 : offset + i - 1;
        pairs[i] = image.GetByte(index);
      }
      out = PutRecord(out, 0, field, pairs, static_cast<std::size_t>(n));
    }
    offset += n;
    if (static_cast<std::size_t>(out - start) >= kChunk) {
      sink(std::string_view(start, static_cast<std::size_t>(out - start)));
      out = start;
    }
  }
  std::memcpy(out, kHexEndRecord.data(), kHexEndRecord.size());
  out += kHexEndRecord.size();
  sink(std::string_view(start, static_cast<std::size_t>(out - start)));
}

std::string RenderHexText(const MemoryImage& image, bool swap) {
  std::string text;
  WriteHexText(image, swap, [&](std::string_view piece) { text.append(piece); });
  return text;
}

void SaveHexFile(const std::string& path, const MemoryImage& image, bool swap) {
  BackgroundFileWriter writer(path);
  WriteHexText(image, swap, [&](std::string_view piece) { writer.Write(piece); });
  writer.Commit();
}

}  // namespace zembrix
