// Building the "Device selection" menu tree from the catalogue, and loading the catalogue at start-up.
#include "devices/device_menu.h"

#include "devices/words.h"

namespace zembrix {

void BuildMenuLevel(MenuEntry& entry, const std::string& prefix, int level, const DeviceCatalogue& catalogue,
                    const std::string& section, std::vector<CatalogueError>& errors) {
  const std::string caption = catalogue.ReadString(section, prefix + std::to_string(level));
  if (!caption.empty()) {
    MenuEntry* sub = nullptr;
    for (MenuEntry& child : entry.Children)
      if (!child.IsDevice && child.Caption == caption) {
        sub = &child;
        break;
      }
    if (sub == nullptr) {
      entry.Children.push_back(MenuEntry{caption, {}, {}, {}, false, {}});
      sub = &entry.Children.back();
    }
    BuildMenuLevel(*sub, prefix, level + 1, catalogue, section, errors);
    return;
  }
  const std::string init_class = catalogue.ReadString(section, "InitClass");
  if (init_class.empty()) return;
  const auto words = SplitSpaceWords(section);
  const std::string name = words.size() > 1 ? words[1] : std::string();
  const DeviceCatalogue::Section* s = catalogue.FindSection(section);
  const std::string file = s != nullptr ? s->file : std::string();
  if (!IsIdentifier(name)) {
    errors.push_back({file, section, {}, "'" + name + "' is not a valid component name"});
    return;
  }
  for (const MenuEntry& child : entry.Children)
    if (child.IsDevice && EqualsNoCase(child.Name, name)) {
      errors.push_back({file, section, {}, "A component named " + name + " already exists"});
      return;
    }
  entry.Children.push_back(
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
    // A device whose description cannot be read would open half-built; it is reported now and left out.
    if (words.size() > 1 && !catalogue.ReadString(section.name, "InitClass").empty() &&
        catalogue.FindSection(section.name) == &section) {
      if (auto error = CheckDescription(catalogue, words[1])) {
        errors.push_back({section.file, section.name, error->key, error->message});
        continue;
      }
    }
    AddDeviceMenuItem(root, catalogue, section.name, errors);
  }
  return root;
}

const MenuEntry* FindMenuEntry(const MenuEntry& root, const std::string& name) {
  for (const MenuEntry& child : root.Children) {
    if (child.Name == name) return &child;
    if (const MenuEntry* found = FindMenuEntry(child, name)) return found;
  }
  return nullptr;
}

namespace {

void ListInto(const MenuEntry& entry, const std::string& path, std::vector<MenuListing>& out) {
  for (const MenuEntry& child : entry.Children) {
    if (child.IsDevice) {
      out.push_back({&child, path});
    } else {
      ListInto(child, path.empty() ? child.Caption : path + " > " + child.Caption, out);
    }
  }
}

}  // namespace

std::vector<MenuListing> ListDeviceEntries(const MenuEntry& root) {
  std::vector<MenuListing> out;
  ListInto(root, {}, out);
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
