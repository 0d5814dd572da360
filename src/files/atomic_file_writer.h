// Writing a file so that it is either completely replaced or left as it was: the bytes go to a temporary
// file beside the target, which is renamed over the target only once everything is written and flushed.
// The image savers and the window's settings store both write through it. Only a regular file (or a new
// one) is replaced so: a device, a FIFO or a terminal is written in place, and "-" is standard output.
// A replaced file keeps its mode, and its owner when the program runs as root. SIGINT, SIGTERM and SIGHUP
// remove the temporary files of the saves under way before the program ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_reading.h"

namespace zembrix {

class AtomicFileWriter {
 public:
  // Creates the temporary file in the target's directory (or opens a target that is not a regular file);
  // raises EFileError ("Cannot create file ...") when that is impossible or the target is a directory. A
  // symbolic link as target is written through.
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
  // True when the target is written directly (standard output, a device, a FIFO, a terminal).
  bool InPlace() const { return in_place_; }

 private:
  friend class SaveGroup;
  void Discard() noexcept;

  std::string target_;       // as the caller named it, for messages
  std::string real_target_;  // the file that is replaced (a link's destination)
  std::string temp_path_;
  UniqueFd fd_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
  bool in_place_ = false;
};

// Saves that succeed or fail together (one read's several output files): while a group exists on this
// thread, Commit of an AtomicFileWriter leaves its complete temporary file beside the target; CommitAll
// then puts them all in place. A group ended without CommitAll removes them and replaces nothing. Targets
// written in place cannot wait and are written at once.
class SaveGroup {
 public:
  SaveGroup();
  SaveGroup(const SaveGroup&) = delete;
  SaveGroup& operator=(const SaveGroup&) = delete;
  ~SaveGroup();
  void CommitAll();

  // The group Commit hands its temporary file to, if any.
  static SaveGroup* Current();

 private:
  friend class AtomicFileWriter;
  struct Staged {
    std::string temp_path, real_target, target;
  };
  std::vector<Staged> staged_;
  SaveGroup* outer_ = nullptr;
};

// Replaces `path` with `bytes` as one step.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace zembrix
