// The in-memory device catalogue: every *.chp file joined into one INI store, read with the catalogue's own
// rules (nothing trimmed, first section and first key win, lookups without letter case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zembrix {

// One problem found while reading the catalogue; start-up reports them all at once.
struct CatalogueError {
  std::string file;     // the file it came from (empty when not known)
  std::string section;  // the section it concerns (empty for a file-level problem)
  std::string key;      // the key it concerns (empty when the whole section is at fault)
  std::string message;
  std::uint32_t line = 0;  // the line of the key (or of the section's header) in file; 0 when not known
  bool operator==(const CatalogueError&) const = default;
};

// "file, line 12 [section] key: message", one line per error, for the start-up message box and the CLI's
// stderr.
std::string FormatCatalogueErrors(const std::vector<CatalogueError>& errors);

class DeviceCatalogue {
 public:
  DeviceCatalogue() = default;
  DeviceCatalogue(DeviceCatalogue&&) = default;
  DeviceCatalogue& operator=(DeviceCatalogue&&) = default;
  DeviceCatalogue(const DeviceCatalogue&) = delete;
  DeviceCatalogue& operator=(const DeviceCatalogue&) = delete;

  // Keys and values point into the catalogue's own copy of the text.
  struct Entry {
    std::string_view key;
    std::string_view value;
    std::uint32_t line = 0;  // in its file, from 1
  };
  struct Section {
    std::string name;
    std::string file;        // source file, for error reports
    std::uint32_t line = 0;  // of its header in file, from 1
    std::vector<Entry> entries;
    // (case-blind hash of the key, entry index), sorted: the first entry of a key is found by binary
    // search instead of a scan of every entry.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index;
  };

  // Appends lines (CR LF or LF ends already removed) read from one file.
  void AddLines(const std::vector<std::string>& lines, const std::string& file = {});
  // Splits text at LF (dropping a CR before it) and adds the lines.
  void AddText(std::string_view text, const std::string& file = {});
  // The same, taking over the text without a copy.
  void AddOwnedText(std::string text, const std::string& file = {});

  // The value of key in the first section called section; both compared without letter case; the first
  // matching entry wins; empty when either is missing.
  std::string ReadString(std::string_view section, std::string_view key) const;
  // The same in a section already found (nullptr reads as empty); for callers that read many keys.
  std::string ReadString(const Section* section, std::string_view key) const;
  // The value as a view into the catalogue's text (valid while the catalogue lives).
  std::string_view ReadView(const Section* section, std::string_view key) const;
  // The line of the entry ReadView reads (of the section's header when the key is missing), for error
  // reports; 0 for a null section.
  std::uint32_t LineOf(const Section* section, std::string_view key) const;
  // All section names in text order, repeats included.
  std::vector<std::string> SectionNames() const;
  const std::vector<Section>& Sections() const { return sections_; }
  // The first section of that name (without letter case), or nullptr.
  const Section* FindSection(std::string_view name) const;

  bool Empty() const { return sections_.empty(); }

 private:
  struct NoCaseHash {
    std::size_t operator()(std::string_view s) const noexcept;
  };
  struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };

  void AddLine(std::string_view line, std::uint32_t number, const std::string& file);
  const Entry* FindEntry(const Section* section, std::string_view key) const;
  void AddStoredText(std::string_view text, const std::string& file);
  void IndexSection(Section& section);

  std::vector<std::unique_ptr<std::string>> texts_;  // the text every view points into
  std::vector<Section> sections_;
  bool in_section_ = false;  // entries before the first header (of the joined text) are ignored
  std::unordered_map<std::string_view, std::size_t, NoCaseHash, NoCaseEqual> first_section_;
};

// Where catalogue files are looked for, in this order: the executable's directory, share/zembrix/devices
// beside the executable's bin/ (an installed or moved tree), <prefix>/share/zembrix/devices,
// $XDG_DATA_HOME/zembrix/devices (~/.local/share when unset), then zembrix/devices in each directory of
// $XDG_DATA_DIRS (/usr/local/share:/usr/share when unset). Repeated directories are dropped.
std::vector<std::filesystem::path> CatalogueDirectories();

// "No device catalogue found" and the directories searched, when none of dirs holds a *.chp file.
std::optional<std::string> NoCatalogueText(const std::vector<std::filesystem::path>& dirs);

// The *.chp files of one directory in byte order of their names.
std::vector<std::filesystem::path> ListCatalogueFiles(const std::filesystem::path& dir);

// Reads every *.chp file of the directories into catalogue. A file that cannot be read is reported and
// skipped; the others still load.
void LoadCatalogueFiles(const std::vector<std::filesystem::path>& dirs, DeviceCatalogue& catalogue,
                        std::vector<CatalogueError>& errors);

// Compares two texts without regard to ASCII letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace zembrix
