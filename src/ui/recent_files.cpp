// The recent-files list's ordering rules.
#include "ui/recent_files.h"

#include <algorithm>

namespace zembrix {

void RecentFiles::Add(const std::string& name, int kind) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
  entries_.insert(entries_.begin(), Entry{name, kind});
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

void RecentFiles::Remove(const std::string& name) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
}

void RecentFiles::Assign(std::vector<Entry> entries) {
  entries_.clear();
  for (Entry& entry : entries) {
    if (entry.name.empty() || entries_.size() == kMaxEntries) continue;
    if (std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == entry.name; }))
      continue;
    entries_.push_back(std::move(entry));
  }
}

}  // namespace zembrix
