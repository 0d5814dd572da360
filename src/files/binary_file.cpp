// Binary image load and save: one read straight into the new store, one write from the store.
#include "files/binary_file.h"

#include <string_view>
#include <vector>

#include "files/atomic_file_writer.h"
#include "files/file_errors.h"
#include "files/file_reading.h"

namespace zembrix {

void LoadBinFile(const std::string& path, MemoryImage& image) {
  const UniqueFd file = OpenForReading(path);
  const auto wanted = static_cast<std::size_t>(image.DataCount());
  const std::int64_t size = RegularFileSize(file.Get(), path);
  if (size > kMaxImageFileBytes) throw EFileTooLong();

  std::vector<std::uint8_t> store(wanted, 0xFF);
  // One read straight into the new store; a read failing part-way leaves the image as it was.
  const std::size_t got = ReadUpTo(file.Get(), path, store.data(), wanted);
  if (size < 0) {
    // A pipe tells its length only by being read: count what lies beyond the image, up to the limit.
    std::int64_t total = static_cast<std::int64_t>(got);
    std::vector<std::uint8_t> scratch(std::size_t{1} << 16);
    while (got == wanted && total <= kMaxImageFileBytes) {
      const std::size_t more = ReadUpTo(file.Get(), path, scratch.data(), scratch.size());
      if (more == 0) break;
      total += static_cast<std::int64_t>(more);
    }
    if (total > kMaxImageFileBytes) throw EFileTooLong();
  }
  // Bytes past `got` keep the 0xFF the store was made with.
  image.SetStore(std::move(store));
}

void SaveBinFile(const std::string& path, const MemoryImage& image) {
  const auto& store = image.Store();
  AtomicFileWriter writer(path);
  writer.Write(std::string_view(reinterpret_cast<const char*>(store.data()), store.size()));
  writer.Commit();
}

}  // namespace zembrix
