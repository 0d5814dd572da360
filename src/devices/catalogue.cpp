// The device catalogue's INI store and the finding and reading of *.chp files.
#include "devices/catalogue.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "text/bounded_file.h"
#include "text/translate.h"

#ifndef ZEMBRIX_INSTALL_PREFIX
#define ZEMBRIX_INSTALL_PREFIX "/usr/local"
#endif

namespace zembrix {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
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
    if (e.line != 0) text += TrFormat(", line %s", {std::to_string(e.line)});
    if (!e.section.empty()) text += " [" + e.section + "]";
    if (!e.key.empty()) text += " " + e.key;
    text += ": " + e.message + "\n";
  }
  return text;
}

namespace {

char LowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::size_t DeviceCatalogue::NoCaseHash::operator()(std::string_view s) const noexcept {
  std::size_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(LowerChar(c))) * 1099511628211ull;
  return h;
}

bool DeviceCatalogue::NoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return EqualsNoCase(a, b);
}

void DeviceCatalogue::AddLine(std::string_view line, std::uint32_t number, const std::string& file) {
  // Lines are taken exactly as read: nothing is trimmed, so " [Chip X]" or "Key =v" keep their spaces.
  if (line.empty() || line.front() == ';') return;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    if (!sections_.empty()) IndexSection(sections_.back());
    sections_.push_back(Section{std::string(line.substr(1, line.size() - 2)), file, number, {}, {}});
    // The key views the name inside the stored text, which never moves.
    first_section_.try_emplace(line.substr(1, line.size() - 2), sections_.size() - 1);
    in_section_ = true;
    return;
  }
  if (!in_section_) return;
  const std::size_t eq = line.find('=');
  const std::string_view key = eq == std::string_view::npos ? line : line.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
  sections_.back().entries.push_back(Entry{key, value, number});
}

void DeviceCatalogue::IndexSection(Section& section) {
  section.index.clear();
  section.index.reserve(section.entries.size());
  for (std::size_t i = 0; i < section.entries.size(); ++i)
    section.index.emplace_back(NoCaseHash{}(section.entries[i].key), static_cast<std::uint32_t>(i));
  std::sort(section.index.begin(), section.index.end());
}

void DeviceCatalogue::AddLines(const std::vector<std::string>& lines, const std::string& file) {
  std::string joined;
  for (const std::string& line : lines) (joined += line) += '\n';
  AddOwnedText(std::move(joined), file);
}

void DeviceCatalogue::AddText(std::string_view text, const std::string& file) {
  AddOwnedText(std::string(text), file);
}

void DeviceCatalogue::AddOwnedText(std::string source, const std::string& file) {
  texts_.push_back(std::make_unique<std::string>(std::move(source)));
  AddStoredText(*texts_.back(), file);
  // The open section may go on in the next text; it is indexed again then.
  if (!sections_.empty()) IndexSection(sections_.back());
}

void DeviceCatalogue::AddStoredText(std::string_view text, const std::string& file) {
  std::size_t pos = 0;
  std::uint32_t number = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end;
    if (end != text.size() && stop > pos && text[stop - 1] == '\r') --stop;
    AddLine(text.substr(pos, stop - pos), ++number, file);
    pos = next;
  }
}

const DeviceCatalogue::Section* DeviceCatalogue::FindSection(std::string_view name) const {
  const auto it = first_section_.find(name);
  return it == first_section_.end() ? nullptr : &sections_[it->second];
}

std::string DeviceCatalogue::ReadString(std::string_view section, std::string_view key) const {
  return ReadString(FindSection(section), key);
}

std::string DeviceCatalogue::ReadString(const Section* s, std::string_view key) const {
  return std::string(ReadView(s, key));
}

std::string_view DeviceCatalogue::ReadView(const Section* s, std::string_view key) const {
  const Entry* entry = FindEntry(s, key);
  return entry == nullptr ? std::string_view() : entry->value;
}

std::uint32_t DeviceCatalogue::LineOf(const Section* s, std::string_view key) const {
  if (s == nullptr) return 0;
  const Entry* entry = FindEntry(s, key);
  return entry == nullptr ? s->line : entry->line;
}

const DeviceCatalogue::Entry* DeviceCatalogue::FindEntry(const Section* s, std::string_view key) const {
  if (s == nullptr) return nullptr;
  const std::uint64_t hash = NoCaseHash{}(key);
  // Equal hashes sort by entry index, so the first match found is the first entry of that key.
  for (auto it = std::lower_bound(s->index.begin(), s->index.end(),
                                  std::pair<std::uint64_t, std::uint32_t>{hash, 0});
       it != s->index.end() && it->first == hash; ++it) {
    const Entry& entry = s->entries[it->second];
    if (EqualsNoCase(entry.key, key)) return &entry;
  }
  return nullptr;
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
  if (!ec) {
    dirs.push_back(exe.parent_path());
    // An installed tree wherever it was installed or moved to: bin/ beside share/zembrix/devices.
    dirs.push_back(exe.parent_path().parent_path() / "share" / "zembrix" / "devices");
  }
  dirs.push_back(fs::path(ZEMBRIX_INSTALL_PREFIX) / "share" / "zembrix" / "devices");
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    dirs.push_back(fs::path(xdg) / "zembrix" / "devices");
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dirs.push_back(fs::path(home) / ".local" / "share" / "zembrix" / "devices");
  }
  // Then the system's data directories, where a package or another prefix put the catalogue.
  const char* system_dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list =
      system_dirs != nullptr && *system_dirs != '\0' ? system_dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') dirs.push_back(fs::path(dir) / "zembrix" / "devices");
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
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

std::optional<std::string> NoCatalogueText(const std::vector<std::filesystem::path>& dirs) {
  std::string places;
  for (const std::filesystem::path& dir : dirs) {
    if (!ListCatalogueFiles(dir).empty()) return std::nullopt;
    places += "\n    " + dir.string();
  }
  return TrFormat("No device catalogue found: none of these directories holds a *.chp file:%s", {places});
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

// Whether some line of the text opens a section ("[Chip ATmega8]", "[Menu]"): a file without one is
// a wrong file or a damaged one, never a catalogue file that merely holds nothing.
bool HoldsASection(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.front() == '[') return true;
    start = end + 1;
  }
  return false;
}

constexpr std::size_t kMostCatalogueFileBytes = std::size_t{16} << 20;

void LoadCatalogueFiles(const std::vector<std::filesystem::path>& dirs, DeviceCatalogue& catalogue,
                        std::vector<CatalogueError>& errors) {
  for (const std::filesystem::path& dir : dirs) {
    for (const std::filesystem::path& file : ListCatalogueFiles(dir)) {
      const std::string name = file.string();
      std::error_code ec;
      if (std::filesystem::is_directory(file, ec)) {
        errors.push_back({name, {}, {}, Tr("Cannot read the file: it is a directory")});
        continue;
      }
      // A FIFO or a device would block the start or never end; only regular files are catalogue files.
      const auto status = std::filesystem::status(file, ec);
      if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        errors.push_back({name, {}, {}, Tr("Cannot read the file: it is not a regular file")});
        continue;
      }
      // Bounded: the largest shipped file is a few kilobytes, a sparse or runaway one may be gigabytes.
      std::string text;
      try {
        text = ReadBoundedFile(file, kMostCatalogueFileBytes, TrMark("catalogue file"));
      } catch (const EBoundedFileError& e) {
        errors.push_back({name, {}, {}, e.what()});
        continue;
      }
      // Editors on other systems like to start a file with a UTF-8 byte order mark; it is no part of the
      // first line, which would otherwise no longer open its section.
      if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
      if (!HoldsASection(text)) {
        errors.push_back({name, {}, {}, Tr("The file holds no section: it adds no device or menu entry")});
        continue;
      }
      catalogue.AddOwnedText(std::move(text), name);
    }
  }
}

}  // namespace zembrix
