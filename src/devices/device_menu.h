// The "Device selection" menu tree built from the catalogue's device sections, and the core of opening,
// closing and reopening a device as the main window does it.
#pragma once

#include <cstddef>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/description.h"

namespace zembrix {

// One menu entry: a submenu (children, no name) or a device entry (name = device name).
// Submenus below "Device selection" that one device may sit in; a deeper path is a catalogue error.
inline constexpr std::size_t kMaxMenuDepth = 64;

struct MenuEntry {
  std::string Caption;
  std::string Name;       // device entries only
  std::string InitClass;  // device entries only
  std::string Section;    // device entries only: the section that placed it
  bool IsDevice = false;
  std::vector<MenuEntry> Children;
};

// Places one device section below entry: reads prefix + level; a non-empty value descends into (or creates)
// the submenu of that caption, compared with letter case; an empty one adds the device entry when the
// section has InitClass. A name that is not an identifier, or that repeats a sibling's name, or a path of
// more than kMaxMenuDepth levels, is reported and the entry is not added.
void BuildMenuLevel(MenuEntry& entry, const std::string& prefix, int level, const DeviceCatalogue& catalogue,
                    const std::string& section, std::vector<CatalogueError>& errors);

// BuildMenuLevel(root, "Level", 1, section).
void AddDeviceMenuItem(MenuEntry& root, const DeviceCatalogue& catalogue, const std::string& section,
                       std::vector<CatalogueError>& errors);

// The whole menu: every section whose first word is "Chip", in text order. A section whose description
// cannot be read (a bad area or parameter key) is reported and left out; the others are placed.
MenuEntry BuildDeviceMenu(const DeviceCatalogue& catalogue, std::vector<CatalogueError>& errors);

// The captions of one menu's entries as the menu shows them, each with a keyboard mnemonic: an ampersand
// of the caption is doubled, and its first letter or digit that neither an entry before it nor `taken`
// (letters of the menu's other entries) has is marked with "&". Letters compare without case; a caption
// without a free letter or digit shares its first one with an entry before it.
std::vector<std::string> MnemonicCaptions(const std::vector<std::string>& captions, std::string taken = {});

// The first entry, depth first (an entry before its children), whose name equals name exactly.
const MenuEntry* FindMenuEntry(const MenuEntry& root, const std::string& name);

// The device entries in depth-first order with their submenu paths (captions joined by " > ").
struct MenuListing {
  const MenuEntry* entry;
  std::string path;
};
std::vector<MenuListing> ListDeviceEntries(const MenuEntry& root);

// The catalogue and menu as start-up builds them.
struct LoadedCatalogue {
  DeviceCatalogue catalogue;
  MenuEntry menu;  // root "Device selection"
  std::vector<CatalogueError> errors;
};
LoadedCatalogue LoadDeviceCatalogue(const std::vector<std::filesystem::path>& dirs);
// From the standard directories.
LoadedCatalogue LoadDeviceCatalogue();

}  // namespace zembrix
