// The family table and opening a device through it.
#include "devices/device_classes.h"

#include <algorithm>
#include <cctype>

#include "devices/families/avr.h"
#include "devices/families/avr_icp.h"
#include "devices/families/avr_page_icp.h"
#include "devices/families/eprom.h"
#include "devices/families/pic.h"
#include "devices/families/pic18_icp.h"
#include "devices/families/pic_enhanced_icp.h"
#include "devices/families/pic_icp.h"
#include "devices/words.h"
#include "text/translate.h"

namespace zembrix {
namespace {

template <typename Core>
std::unique_ptr<DeviceCore> Make(DeviceHost& host) {
  return std::make_unique<Core>(host);
}

constexpr TConstructorType kFamilies[] = {
    {kAvrSocketClass, Make<AvrSocketCore>, FrameShape::fsSocket, SimulatedTarget::stAvrBoard, {}},
    {kPicSocketClass, Make<PicSocketCore>, FrameShape::fsSocket, SimulatedTarget::stPicBoard, {}},
    {kEpromClass, Make<EpromCore>, FrameShape::fsSocket, SimulatedTarget::stEpromBoard, {}},
    {kPicIcpClass, Make<PicIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stPic16IcspChip, kPicIcpKeys},
    {kPic18IcpClass, Make<Pic18IcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stPic18IcspChip,
     kPic18IcpKeys},
    {kPicEnhancedIcpClass, Make<PicEnhancedIcpCore>, FrameShape::fsInCircuit,
     SimulatedTarget::stPicEnhancedChip, kPicEnhancedKeys},
    {kAvrIcpClass, Make<AvrIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stAvrSerialChip, {}},
    {kAvrPageIcpClass, Make<AvrPageIcpCore>, FrameShape::fsInCircuit, SimulatedTarget::stAvrPageChip,
     kAvrPageKeys},
};

// Catalogue keys are compared without letter case, as the catalogue looks them up.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Digits from `at` on; npos when there are none.
std::size_t AfterDigits(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  return end > at ? end : std::string_view::npos;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// A key of the description every family shares: InitClass, ItemCaption, Signature, LevelN,
// Area_N_content / _data / _read, Param_N_content / _icon / _choiceK / _choiceK_data / _choiceK_icon.
bool IsSharedKey(std::string_view key) {
  for (const std::string_view plain : {"InitClass", "ItemCaption", "Signature"})
    if (EqualNoCase(key, plain)) return true;
  if (StartsNoCase(key, "Level")) return AfterDigits(key, 5) == key.size();
  for (const std::string_view prefix : {"Area_", "Param_"}) {
    if (!StartsNoCase(key, prefix)) continue;
    const std::size_t end = AfterDigits(key, prefix.size());
    if (end == std::string_view::npos || end >= key.size() || key[end] != '_') return false;
    const std::string_view rest = key.substr(end + 1);
    if (prefix == "Area_")
      return EqualNoCase(rest, "content") || EqualNoCase(rest, "data") || EqualNoCase(rest, "read");
    if (EqualNoCase(rest, "content") || EqualNoCase(rest, "icon")) return true;
    if (!StartsNoCase(rest, "choice")) return false;
    const std::size_t choice_end = AfterDigits(rest, 6);
    if (choice_end == rest.size()) return true;
    return choice_end != std::string_view::npos &&
           (EqualNoCase(rest.substr(choice_end), "_data") || EqualNoCase(rest.substr(choice_end), "_icon"));
  }
  return false;
}

const FamilyKey* DeclaredKey(const TConstructorType& family, std::string_view key) {
  for (const FamilyKey& declared : family.Keys)
    if (EqualNoCase(declared.name, key)) return &declared;
  return nullptr;
}

}  // namespace

std::vector<CatalogueError> CheckFamilyKeys(const DeviceCatalogue::Section& section,
                                            const TConstructorType& family) {
  std::vector<CatalogueError> errors;
  for (const DeviceCatalogue::Entry& entry : section.entries) {
    // A line of spaces is no key; a key without a value is not given.
    if (IsSharedKey(entry.key) || entry.key.find_first_not_of(" \t") == std::string_view::npos) continue;
    const FamilyKey* declared = DeclaredKey(family, entry.key);
    const std::string key(entry.key);
    if (declared == nullptr) {
      errors.push_back({section.file, section.name, key,
                        TrFormat("The family %s reads no key of this name: the value is not used",
                                 {std::string(family.Name)}),
                        entry.line});
      continue;
    }
    if (entry.value.empty()) continue;
    const std::optional<std::int32_t> number = ParseCatalogueNumber(entry.value);
    if (!number || *number < declared->min || *number > declared->max)
      errors.push_back(
          {section.file, section.name, key,
           TrFormat("\"%s\" is not a number from %s to %s",
                    {std::string(entry.value), std::to_string(declared->min), std::to_string(declared->max)}),
           entry.line});
  }
  return errors;
}

std::int32_t FamilyNumber(const DeviceCatalogue& catalogue, const std::string& section, const FamilyKey& key,
                          std::int32_t fallback) {
  const std::string text = catalogue.ReadString(section, key.name);
  if (text.empty()) return fallback;
  return ParseCatalogueNumber(text).value_or(fallback);
}

std::span<const TConstructorType> DeviceClasses() {
  return kFamilies;
}

const TConstructorType* FindDeviceClass(std::string_view name, std::span<const TConstructorType> families) {
  for (const TConstructorType& entry : families)
    if (entry.Name == name) return &entry;
  return nullptr;
}

std::unique_ptr<DeviceCore> OpenDevice(const DeviceCatalogue& catalogue, const std::string& name,
                                       DeviceHost& host, std::optional<DescriptionError>* error,
                                       std::span<const TConstructorType> families) {
  const TConstructorType* family =
      FindDeviceClass(catalogue.ReadString("Chip " + name, "InitClass"), families);
  if (family == nullptr || family->MakeCore == nullptr) return nullptr;
  std::unique_ptr<DeviceCore> device = family->MakeCore(host);
  if (!device) return nullptr;
  auto result = device->LoadFromCatalogue(catalogue, name);
  if (error != nullptr) *error = std::move(result);
  return device;
}

}  // namespace zembrix
