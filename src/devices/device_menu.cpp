// Building the "Device selection" menu tree from the catalogue, and loading the catalogue at start-up.
#include "devices/device_menu.h"

#include <cctype>

#include "devices/device_classes.h"
#include "devices/words.h"
#include "text/translate.h"

namespace zembrix {

void BuildMenuLevel(MenuEntry& entry, const std::string& prefix, int level, const DeviceCatalogue& catalogue,
                    const std::string& section, std::vector<CatalogueError>& errors) {
  const DeviceCatalogue::Section* s = catalogue.FindSection(section);
  const std::string file = s != nullptr ? s->file : std::string();
  // One level after the other, never by recursion: a section may name any number of levels, and the
  // menus deeper than kMaxMenuDepth are refused before anything is built for them.
  MenuEntry* at = &entry;
  std::vector<std::string> captions;
  for (int n = level;; ++n) {
    std::string caption = catalogue.ReadString(section, prefix + std::to_string(n));
    if (caption.empty()) break;
    if (captions.size() == kMaxMenuDepth) {
      errors.push_back({file, section, prefix + std::to_string(n),
                        TrFormat("The menu path is deeper than %s levels", {std::to_string(kMaxMenuDepth)}),
                        catalogue.LineOf(s, prefix + std::to_string(n))});
      return;
    }
    captions.push_back(std::move(caption));
  }
  for (const std::string& caption : captions) {
    MenuEntry* sub = nullptr;
    for (MenuEntry& child : at->Children)
      if (!child.IsDevice && child.Caption == caption) {
        sub = &child;
        break;
      }
    if (sub == nullptr) {
      at->Children.push_back(MenuEntry{caption, {}, {}, {}, false, {}});
      sub = &at->Children.back();
    }
    at = sub;
  }
  const std::string init_class = catalogue.ReadString(section, "InitClass");
  if (init_class.empty()) return;
  const auto words = SplitSpaceWords(section);
  const std::string name = words.size() > 1 ? words[1] : std::string();
  if (!IsIdentifier(name)) {
    errors.push_back({file,
                      section,
                      {},
                      TrFormat("'%s' is not a valid component name", {name}),
                      s != nullptr ? s->line : 0});
    return;
  }
  for (const MenuEntry& child : at->Children)
    if (child.IsDevice && EqualsNoCase(child.Name, name)) {
      errors.push_back({file,
                        section,
                        {},
                        TrFormat("A component named %s already exists", {name}),
                        s != nullptr ? s->line : 0});
      return;
    }
  at->Children.push_back(
      MenuEntry{catalogue.ReadString(section, "ItemCaption"), name, init_class, section, true, {}});
}

void AddDeviceMenuItem(MenuEntry& root, const DeviceCatalogue& catalogue, const std::string& section,
                       std::vector<CatalogueError>& errors) {
  BuildMenuLevel(root, "Level", 1, catalogue, section, errors);
}

MenuEntry BuildDeviceMenu(const DeviceCatalogue& catalogue, std::vector<CatalogueError>& errors) {
  MenuEntry root{"Device selection", {}, {}, {}, false, {}};
  for (const DeviceCatalogue::Section& section : catalogue.Sections()) {
    const auto words = SplitSpaceWords(section.name);
    if (words.empty() || words[0] != "Chip") continue;
    // A device that would not appear, or not open, says why instead of vanishing.
    if (catalogue.ReadString(section.name, "InitClass").empty()) {
      errors.push_back({section.file, section.name, "InitClass",
                        Tr("The section has no InitClass: no device is made of it"), section.line});
      continue;
    }
    // A device whose description cannot be read would open half-built; it is reported now and left out.
    if (words.size() > 1 && !catalogue.ReadString(section.name, "InitClass").empty() &&
        catalogue.FindSection(section.name) == &section) {
      if (auto error = CheckDescription(catalogue, words[1])) {
        errors.push_back(
            {section.file, section.name, error->key, error->message, catalogue.LineOf(&section, error->key)});
        continue;
      }
      // A misspelt or out-of-range family key would silently give way to its default.
      if (const TConstructorType* family = FindDeviceClass(catalogue.ReadString(section.name, "InitClass"))) {
        std::vector<CatalogueError> key_errors = CheckFamilyKeys(section, *family);
        if (!key_errors.empty()) {
          errors.insert(errors.end(), key_errors.begin(), key_errors.end());
          continue;
        }
      }
    }
    const std::size_t before = errors.size();
    AddDeviceMenuItem(root, catalogue, section.name, errors);
    // A repeated section is found by name as the first one: an error about the section as a whole points
    // at the header that repeats it.
    for (std::size_t i = before; i < errors.size(); ++i)
      if (errors[i].key.empty()) {
        errors[i].file = section.file;
        errors[i].line = section.line;
      }
  }
  return root;
}

std::vector<std::string> MnemonicCaptions(const std::vector<std::string>& captions, std::string taken) {
  for (char& c : taken) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> shown;
  shown.reserve(captions.size());
  for (const std::string& caption : captions) {
    // Where every letter is taken the first one is shared: the menu then steps through the entries that
    // share it, one press at a time.
    bool free = false;
    for (const char c : caption) {
      const auto u = static_cast<unsigned char>(c);
      free = free || (u < 0x80 && std::isalnum(u) &&
                      taken.find(static_cast<char>(std::tolower(u))) == std::string::npos);
    }
    std::string text;
    bool marked = false;
    for (const char c : caption) {
      const auto u = static_cast<unsigned char>(c);
      const char lower = static_cast<char>(std::tolower(u));
      if (!marked && u < 0x80 && std::isalnum(u) && (!free || taken.find(lower) == std::string::npos)) {
        text += '&';
        taken += lower;
        marked = true;
      }
      text += c;
      if (c == '&') text += '&';
    }
    shown.push_back(std::move(text));
  }
  return shown;
}

const MenuEntry* FindMenuEntry(const MenuEntry& root, const std::string& name) {
  // Depth first, children in order, with a stack of its own.
  std::vector<std::pair<const MenuEntry*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto& [entry, next] = stack.back();
    if (next == entry->Children.size()) {
      stack.pop_back();
      continue;
    }
    const MenuEntry& child = entry->Children[next++];
    if (child.Name == name) return &child;
    stack.push_back({&child, 0});
  }
  return nullptr;
}

std::vector<MenuListing> ListDeviceEntries(const MenuEntry& root) {
  std::vector<MenuListing> out;
  struct Level {
    const MenuEntry* entry;
    std::size_t next;
    std::string path;
  };
  std::vector<Level> stack{{&root, 0, {}}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.entry->Children.size()) {
      stack.pop_back();
      continue;
    }
    const MenuEntry& child = level.entry->Children[level.next++];
    if (child.IsDevice) {
      out.push_back({&child, level.path});
    } else {
      std::string path = level.path.empty() ? child.Caption : level.path + " > " + child.Caption;
      stack.push_back({&child, 0, std::move(path)});
    }
  }
  return out;
}

LoadedCatalogue LoadDeviceCatalogue(const std::vector<std::filesystem::path>& dirs) {
  LoadedCatalogue loaded;
  LoadCatalogueFiles(dirs, loaded.catalogue, loaded.errors);
  loaded.menu = BuildDeviceMenu(loaded.catalogue, loaded.errors);
  return loaded;
}

LoadedCatalogue LoadDeviceCatalogue() {
  return LoadDeviceCatalogue(CatalogueDirectories());
}

}  // namespace zembrix
