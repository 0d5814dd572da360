// Binary image load and save: one read straight into the new store, one write from the store.
#include "files/binary_file.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "files/atomic_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"

namespace zembrix {
namespace {

// Reads a stream of unknown length to its end into `store` (which holds `got` bytes already), up to one
// byte past the limit so that an overlong stream is recognised.
std::size_t ReadRest(int fd, const std::string& path, std::vector<std::uint8_t>& store, std::size_t got) {
  constexpr auto kLimit = static_cast<std::size_t>(kMaxImageFileBytes) + 1;
  while (got < kLimit) {
    if (got == store.size()) store.resize(std::min(kLimit, std::max<std::size_t>(store.size() * 2, 1 << 16)));
    const std::size_t more = ReadUpTo(fd, path, store.data() + got, store.size() - got);
    got += more;
    if (got < store.size()) break;
  }
  return got;
}

// Counts (and drops) what a stream holds beyond the bytes already read, up to the limit.
std::int64_t CountRest(int fd, const std::string& path, std::int64_t total) {
  std::vector<std::uint8_t> scratch(std::size_t{1} << 16);
  while (total <= kMaxImageFileBytes) {
    const std::size_t more = ReadUpTo(fd, path, scratch.data(), scratch.size());
    if (more == 0) break;
    total += static_cast<std::int64_t>(more);
  }
  return total;
}

// Reads up to `count` bytes into the store from `first`, page by page; returns how many came (fewer only
// at the end of the file).
std::size_t ReadIntoStore(int fd, const std::string& path, PageStore& store, std::size_t first,
                          std::size_t count) {
  // Pages past the end of the file stay erased pages.
  std::size_t got = 0;
  for (std::size_t at = first, end = first + count; at < end;) {
    const std::size_t length = std::min(end - at, PageStore::kPageBytes - at % PageStore::kPageBytes);
    const std::size_t n = ReadUpTo(fd, path, store.WritableInPage(at, length), length);
    got += n;
    at += length;
    if (n < length) break;
  }
  return got;
}

void ExchangePairs(PageStore& store) {
  // Pages hold whole pairs.
  store.Write(0, store.size() - store.size() % 2, [](std::size_t, std::uint8_t* bytes, std::size_t length) {
    for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(bytes[i], bytes[i + 1]);
  });
}

}  // namespace

void LoadBinFile(const std::string& path, MemoryImage& image, const BinaryLoadShape& shape) {
  const UniqueFd file = OpenForReading(path);
  const std::int64_t size = RegularFileSize(file.Get(), path);
  if (size > kMaxImageFileBytes) throw EFileTooLong();
  const bool exchange = shape.exchange_pairs && image.IsWord();

  PageStore store;
  const auto current = static_cast<std::size_t>(image.DataCount());
  if (shape.count == kFileLength || (shape.count == 0 && shape.grow)) {
    std::size_t got = 0;
    if (size >= 0) {
      store = PageStore(static_cast<std::size_t>(size), 0xFFFF);
      got = ReadIntoStore(file.Get(), path, store, 0, store.size());
    } else {
      std::vector<std::uint8_t> bytes;
      got = ReadRest(file.Get(), path, bytes, 0);
      if (got > static_cast<std::size_t>(kMaxImageFileBytes)) throw EFileTooLong();
      store = PageStore(bytes.data(), got);
    }
    // A file shorter than its stat said (it shrank meanwhile) keeps what was read.
    store.Resize(std::max<std::size_t>(got, shape.count == kFileLength ? 1 : current), 0xFFFF);
    // Exchanged pairs keep an odd last byte: it moves one up.
    if (exchange && store.size() % 2 != 0) store.Resize(store.size() + 1, 0xFFFF);
  } else {
    const auto wanted = static_cast<std::size_t>(shape.count > 0 ? shape.count : image.DataCount());
    store = PageStore(wanted, 0xFFFF);
    const std::size_t got = ReadIntoStore(file.Get(), path, store, 0, wanted);
    // A pipe tells its length only by being read: count what lies beyond the image, up to the limit.
    if (size < 0 && got == wanted &&
        CountRest(file.Get(), path, static_cast<std::int64_t>(got)) > kMaxImageFileBytes)
      throw EFileTooLong();
  }
  if (exchange) ExchangePairs(store);
  image.SetStore(std::move(store));
}

void LoadBinBytes(std::string_view bytes, MemoryImage& image, const BinaryLoadShape& shape) {
  if (bytes.size() > static_cast<std::size_t>(kMaxImageFileBytes)) throw EFileTooLong();
  const bool exchange = shape.exchange_pairs && image.IsWord();
  std::size_t count = static_cast<std::size_t>(shape.count > 0 ? shape.count : image.DataCount());
  if (shape.count == kFileLength || (shape.count == 0 && shape.grow)) {
    count = std::max<std::size_t>(bytes.size(), shape.count == kFileLength ? 1 : count);
    if (exchange && count % 2 != 0) ++count;
  }
  PageStore store(count, 0xFFFF);
  store.CopyIn(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), std::min(count, bytes.size()));
  if (exchange) ExchangePairs(store);
  image.SetStore(std::move(store));
}

void SaveBinFile(const std::string& path, const MemoryImage& image, bool exchange_pairs) {
  const PageStore& store = image.Store();
  AtomicFileWriter writer(path);
  if (!exchange_pairs || !image.IsWord()) {
    store.Read(0, store.size(), [&](std::size_t, const std::uint8_t* bytes, std::size_t length, bool) {
      writer.Write(std::string_view(reinterpret_cast<const char*>(bytes), length));
    });
  } else {
    const std::size_t count = store.size() + store.size() % 2;
    std::vector<char> piece(std::size_t{1} << 16);
    for (std::size_t at = 0; at < count; at += piece.size()) {
      const std::size_t n = std::min(piece.size(), count - at);
      for (std::size_t i = 0; i < n; i += 2) {
        piece[i] = static_cast<char>(image.GetByte(static_cast<std::int64_t>(at + i + 1)));
        piece[i + 1] = static_cast<char>(store.Get(at + i));
      }
      writer.Write(std::string_view(piece.data(), n));
    }
  }
  writer.Commit();
}

}  // namespace zembrix
