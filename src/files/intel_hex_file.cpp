// Intel HEX load (two passes over one in-memory copy of the file) and save (text built in large buffers).
#include "files/intel_hex_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/atomic_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"
#include "files/hex_record.h"

namespace zembrix {
namespace {

constexpr std::int64_t kFirstRefusedAddress = 0x80000000;
// A HEX text this long cannot describe a sensible image; refusing it keeps memory use bounded.
constexpr std::size_t kMaxHexTextBytes = std::size_t{1} << 30;

// Calls visit(line, line_number) for each line; a line ends at CR, LF or CR LF.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t number = 0;
  while (p < end) {
    ++number;
    const char* stop = p;
    // A well-formed record announces its own length; look there before scanning.
    if (*p == ':' && end - p >= 3) {
      const int high = kHexDigitValue[static_cast<unsigned char>(p[1])];
      const int low = kHexDigitValue[static_cast<unsigned char>(p[2])];
      if ((high | low) >= 0) {
        const std::ptrdiff_t expected = 11 + 2 * (high << 4 | low);
        if (end - p > expected && (p[expected] == '\r' || p[expected] == '\n')) stop = p + expected;
      }
    }
    while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
    visit(std::string_view(p, static_cast<std::size_t>(stop - p)), number);
    p = stop;
    if (p < end && *p == '\r') {
      ++p;
      if (p < end && *p == '\n') ++p;
    } else if (p < end) {
      ++p;  // LF
    }
  }
}

struct Extent {
  std::int64_t lowest = INT64_MAX;
  std::int64_t highest = -1;         // highest file address carrying data
  std::int64_t highest_placed = -1;  // highest byte index written (the exchange can move one byte up)
};

}  // namespace

void LoadHexText(std::string_view text, MemoryImage& image, bool swap) {
  const bool exchange = swap && image.IsWord();
  std::array<std::uint8_t, 256> data{};

  // First pass: check every line and find the extent, before anything is touched.
  Extent extent;
  std::int64_t base = 0;
  ForEachLine(text, [&](std::string_view line, std::size_t number) {
    const HexRecord record = ParseHexLine(line, number, data);
    if (record.kind == HexRecordKind::kSegmentBase || record.kind == HexRecordKind::kLinearBase) {
      base = record.base;
    } else if (record.kind == HexRecordKind::kData && record.count > 0) {
      const std::int64_t first = base + record.address;
      const std::int64_t last = first + record.count - 1;
      if (last >= kFirstRefusedAddress) throw EFileTooLong();
      extent.lowest = std::min(extent.lowest, first);
      extent.highest = std::max(extent.highest, last);
      const std::int64_t placed = exchange && record.count % 2 != 0 ? last + 1 : last;
      extent.highest_placed = std::max(extent.highest_placed, placed);
    }
  });
  if (extent.highest >= 0 && extent.highest - extent.lowest + 1 > kMaxImageFileBytes) throw EFileTooLong();

  const std::int64_t count = std::max<std::int64_t>(image.DataCount(), extent.highest_placed + 1);
  if (count > MemoryImage::kMaxDataCount) throw EInvalidGridOperation("Grid Too Large");

  // The new store: the erased pattern over the whole size, as after clearing and growing the image.
  std::vector<std::uint8_t> store(static_cast<std::size_t>(count), image.FillByte(0));
  if (image.FillByte(0) != image.FillByte(1)) {
    for (std::size_t i = 1; i < store.size(); i += 2) store[i] = image.FillByte(1);
  }

  // Second pass: place the bytes (the lines are known to be good).
  base = 0;
  ForEachLine(text, [&](std::string_view line, std::size_t number) {
    const HexRecord record = ParseHexLine(line, number, data);
    if (record.kind == HexRecordKind::kSegmentBase || record.kind == HexRecordKind::kLinearBase) {
      base = record.base;
      return;
    }
    if (record.kind != HexRecordKind::kData || record.count == 0) return;
    const auto first = static_cast<std::size_t>(base + record.address);
    if (!exchange) {
      std::memcpy(store.data() + first, data.data(), record.count);
      return;
    }
    for (std::size_t i = 0; i < record.count; ++i) {
      const std::size_t index = i % 2 == 0 ? first + i + 1 : first + i - 1;
      store[index] = data[i];
    }
  });
  image.SetStore(std::move(store));
}

void LoadHexFile(const std::string& path, MemoryImage& image, bool swap) {
  const std::string text = ReadWholeFile(path, kMaxHexTextBytes);
  LoadHexText(text, image, swap);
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
  for (std::size_t i = 0; i < count; ++i) {
    out = PutByte(out, bytes[i]);
    sum += bytes[i];
  }
  out = PutByte(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

}  // namespace

void WriteHexText(const MemoryImage& image, bool swap, const std::function<void(std::string_view)>& sink) {
  const bool exchange = swap && image.IsWord();
  const auto& store = image.Store();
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
      out = PutRecord(out, 0, field, store.data() + offset, static_cast<std::size_t>(n));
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
  AtomicFileWriter writer(path);
  WriteHexText(image, swap, [&](std::string_view piece) { writer.Write(piece); });
  writer.Commit();
}

}  // namespace zembrix
