// The device catalogue's INI store and the finding and reading of *.chp files.
#include "devices/catalogue.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef ZEMBRIX_INSTALL_PREFIX
#define ZEMBRIX_INSTALL_PREFIX "/usr/local"
#endif

namespace zembrix {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string FormatCatalogueErrors(const std::vector<CatalogueError>& errors) {
  std::string text;
  for (const CatalogueError& e : errors) {
    text += e.file.empty() ? std::string("catalogue") : e.file;
    if (!e.section.empty()) text += " [" + e.section + "]";
    if (!e.key.empty()) text += " " + e.key;
    text += ": " + e.message + "\n";
  }
  return text;
}

void DeviceCatalogue::AddLines(const std::vector<std::string>& lines, const std::string& file) {
  for (const std::string& line : lines) {
    // Lines are taken exactly as read: nothing is trimmed, so " [Chip X]" or "Key =v" keep their spaces.
    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back(Section{line.substr(1, line.size() - 2), file, {}});
      in_section_ = true;
      continue;
    }
    if (!in_section_) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
      sections_.back().entries.push_back(Entry{line, {}});
    else
      sections_.back().entries.push_back(Entry{line.substr(0, eq), line.substr(eq + 1)});
  }
}

void DeviceCatalogue::AddText(std::string_view text, const std::string& file) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end;
    if (end != text.size() && stop > pos && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(pos, stop - pos));
    pos = next;
  }
  AddLines(lines, file);
}

const DeviceCatalogue::Section* DeviceCatalogue::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (EqualsNoCase(s.name, name)) return &s;
  return nullptr;
}

std::string DeviceCatalogue::ReadString(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return {};
  for (const Entry& e : s->entries)
    if (EqualsNoCase(e.key, key)) return e.value;
  return {};
}

std::vector<std::string> DeviceCatalogue::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::filesystem::path> CatalogueDirectories() {
  namespace fs = std::filesystem;
  std::vector<fs::path> dirs;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(exe.parent_path());
  dirs.push_back(fs::path(ZEMBRIX_INSTALL_PREFIX) / "share" / "zembrix" / "devices");
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    dirs.push_back(fs::path(xdg) / "zembrix" / "devices");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back(fs::path(home) / ".local" / "share" / "zembrix" / "devices");
  }
  // The same directory reached twice (the executable installed under the prefix) is read once.
  std::vector<fs::path> unique;
  std::vector<fs::path> seen;
  for (const fs::path& d : dirs) {
    fs::path canonical = fs::weakly_canonical(d, ec);
    if (ec) canonical = d;
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(canonical);
    unique.push_back(d);
  }
  return unique;
}

std::vector<std::filesystem::path> ListCatalogueFiles(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".chp") == 0) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();
  });
  return files;
}

void LoadCatalogueFiles(const std::vector<std::filesystem::path>& dirs, DeviceCatalogue& catalogue,
                        std::vector<CatalogueError>& errors) {
  for (const std::filesystem::path& dir : dirs) {
    for (const std::filesystem::path& file : ListCatalogueFiles(dir)) {
      const std::string name = file.string();
      std::error_code ec;
      if (std::filesystem::is_directory(file, ec)) {
        errors.push_back({name, {}, {}, "Cannot read the file: it is a directory"});
        continue;
      }
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      if (in) text << in.rdbuf();
      if (!in || in.bad()) {
        errors.push_back({name, {}, {}, "Cannot read the file"});
        continue;
      }
      catalogue.AddText(text.view(), name);
    }
  }
}

}  // namespace zembrix
