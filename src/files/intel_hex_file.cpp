// Intel HEX load (one pass over the file, mapped into memory) and save (text built in large buffers and
// written on a second thread meanwhile).
#include "files/intel_hex_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/background_file_writer.h"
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

// Grows a store to `count` bytes with the erased pattern of `image` (by index parity).
void GrowWithPattern(std::vector<std::uint8_t>& store, std::size_t count, const MemoryImage& image) {
  const std::size_t old_count = store.size();
  store.resize(count, image.FillByte(0));
  if (image.FillByte(0) != image.FillByte(1)) {
    for (std::size_t i = old_count | 1; i < count; i += 2) store[i] = image.FillByte(1);
  }
}

}  // namespace

void LoadHexText(std::string_view text, MemoryImage& image, bool swap) {
  const bool exchange = swap && image.IsWord();
  std::array<std::uint8_t, 256> data{};

  // One pass builds the new store beside the image; the image takes it only when every line is good.
  // A size refusal is remembered, not raised at once, so that a bad line further on is still reported.
  std::vector<std::uint8_t> store;
  // Room for as many bytes as the text can hold in 16-byte records, so that the store is seldom moved
  // while it grows; memory that is reserved but never written costs nothing.
  store.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(text.size() / 2.75), image.DataCount(), MemoryImage::kMaxDataCount)));
  GrowWithPattern(store, static_cast<std::size_t>(image.DataCount()), image);
  std::int64_t lowest = INT64_MAX;
  std::int64_t highest = -1;
  std::int64_t base = 0;
  std::int64_t used = image.DataCount();  // the image's size after the load
  bool too_long = false;
  bool too_large = false;
  ForEachLine(text, [&](std::string_view line, std::size_t number) {
    const HexRecord record = ParseHexLine(line, number, data);
    if (record.kind == HexRecordKind::kSegmentBase || record.kind == HexRecordKind::kLinearBase) {
      base = record.base;
      return;
    }
    if (record.kind != HexRecordKind::kData || record.count == 0 || too_long) return;
    const std::int64_t first = base + record.address;
    const std::int64_t last = first + record.count - 1;
    lowest = std::min(lowest, first);
    highest = std::max(highest, last);
    if (last >= kFirstRefusedAddress || highest - lowest + 1 > kMaxImageFileBytes) {
      too_long = true;
      return;
    }
    if (too_large) return;
    // The exchange moves the last byte of an odd-length record one up; the image grows to keep it.
    const std::int64_t placed_last = exchange && record.count % 2 != 0 ? last + 1 : last;
    if (placed_last >= used) {
      if (placed_last + 1 > MemoryImage::kMaxDataCount) {
        too_large = true;
        return;
      }
      used = placed_last + 1;
      // The store runs ahead of the image's size in steps, so that a file of ascending records does not
      // resize it for every line; the step is cut off at the end.
      if (used > static_cast<std::int64_t>(store.size())) {
        const std::int64_t step =
            std::max<std::int64_t>(used, static_cast<std::int64_t>(store.size()) + (1 << 20));
        GrowWithPattern(
            store, static_cast<std::size_t>(std::min<std::int64_t>(step, MemoryImage::kMaxDataCount)), image);
      }
    }
    const auto at = static_cast<std::size_t>(first);
    if (!exchange) {
      // The usual record of sixteen gets a fixed-size copy, which compiles to two moves.
      if (record.count == 16) {
        std::memcpy(store.data() + at, data.data(), 16);
      } else {
        std::memcpy(store.data() + at, data.data(), record.count);
      }
      return;
    }
    for (std::size_t i = 0; i < record.count; ++i) store[i % 2 == 0 ? at + i + 1 : at + i - 1] = data[i];
  });
  if (too_long) throw EFileTooLong();
  if (too_large) throw EInvalidGridOperation("Grid Too Large");
  store.resize(static_cast<std::size_t>(used));
  image.SetStore(std::move(store));
}

void LoadHexFile(const std::string& path, MemoryImage& image, bool swap) {
  const FileBuffer text = ReadWholeFile(path, kMaxHexTextBytes);
  LoadHexText(text.View(), image, swap);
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
  BackgroundFileWriter writer(path);
  WriteHexText(image, swap, [&](std::string_view piece) { writer.Write(piece); });
  writer.Commit();
}

}  // namespace zembrix
