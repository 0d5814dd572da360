// One buffer that stays in the cache, refilled by read() and fed to the engine.
#include "files/crc_file.h"

#include <fcntl.h>

#include <vector>

#include "files/crc_engine.h"
#include "files/file_errors.h"
#include "files/file_reading.h"

namespace zembrix {

FileCRC CRCOfFile(const TCRCModel& model, const std::string& path) {
  const UniqueFd file = OpenForReading(path);
  if (RegularFileSize(file.Get(), path) > kMaxImageFileBytes) throw EFileTooLong();
  ::posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  TCRC crc(model);
  crc.InitReg();
  // Small enough to stay in the second-level cache between the copy from the page cache and the CRC.
  std::vector<std::uint8_t> buffer(std::size_t{1} << 17);
  FileCRC result;
  for (;;) {
    const std::size_t got = ReadUpTo(file.Get(), path, buffer.data(), buffer.size());
    result.bytes += got;
    if (result.bytes > static_cast<std::uint64_t>(kMaxImageFileBytes)) throw EFileTooLong();
    crc.NextBlock(buffer.data(), got);
    if (got < buffer.size()) break;
  }
  result.value = crc.GetCRC();
  return result;
}

}  // namespace zembrix
