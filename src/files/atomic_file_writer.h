// Writing a file so that it is either completely replaced or left as it was: the bytes go to a temporary
// file beside the target, which is renamed over the target only once everything is written and flushed.
// The image savers and the window's settings store both write through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_reading.h"

namespace zembrix {

class AtomicFileWriter {
 public:
  // Creates the temporary file in the target's directory; raises EFileError ("Cannot create file ...")
  // when that is impossible or the target is a directory. A symbolic link as target is written through.
  explicit AtomicFileWriter(std::string target);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  // Without Commit the temporary file is removed and the target stays untouched.
  ~AtomicFileWriter();

  // Appends bytes; a failing write raises EFileError ("Cannot write file ...").
  void Write(std::string_view bytes);
  // Flushes the file to the disk and puts it in the target's place.
  void Commit();

  const std::string& TemporaryPath() const { return temp_path_; }

 private:
  void Discard() noexcept;

  std::string target_;       // as the caller named it, for messages
  std::string real_target_;  // the file that is replaced (a link's destination)
  std::string temp_path_;
  UniqueFd fd_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

// Replaces `path` with `bytes` as one step.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace zembrix
