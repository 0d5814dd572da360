// The recent-files list of the "File" menu: at most ten entries, newest first, each remembering the file
// kind it was opened or saved as (the recent_kind of its row of the format table). Plain C++; the window
// only shows it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zembrix {

class RecentFiles {
 public:
  static constexpr std::size_t kMaxEntries = 10;

  struct Entry {
    std::string name;
    int kind = 1;
    bool operator==(const Entry&) const = default;
  };

  // Puts `name` at the top with `kind`; a name already listed moves up and takes the new kind; the
  // oldest entry falls off past ten.
  void Add(const std::string& name, int kind);
  const std::vector<Entry>& Entries() const { return entries_; }
  // Takes `name` off the list (a file that no longer exists).
  void Remove(const std::string& name);
  // Replaces the list as loaded from the settings, newest first; empty names are skipped.
  void Assign(std::vector<Entry> entries);

 private:
  std::vector<Entry> entries_;
};

}  // namespace zembrix
