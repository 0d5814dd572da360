// The areas a device command acts on.
#include "devices/command_areas.h"

#include <algorithm>

#include "devices/catalogue.h"
#include "devices/device_core.h"
#include "devices/operation_runner.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// A file option and the kind of memory area its data goes to.
struct FileInput {
  const char* option;
  const std::string* file;
  AreaKind kind;
  const char* memory;  // what the area holds, in the user's words
};

std::vector<std::size_t> NamedAreas(const TAreasData& areas, const std::vector<std::string>& names) {
  std::vector<bool> ticked(areas.size(), false);
  for (const std::string& name : names) {
    bool found = false;
    for (std::size_t i = 0; i < areas.size(); ++i)
      if (EqualsNoCase(areas[i].AreaType, name) || EqualsNoCase(areas[i].Caption, name)) {
        ticked[i] = true;
        found = true;
      }
    if (!found) throw EUsageError(TrFormat("The device has no area %s", {name}));
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < areas.size(); ++i)
    if (ticked[i]) rows.push_back(i);
  return rows;
}

// The area type a --set key changes: that of the parameter with the key or caption; empty when the key
// names no parameter (ApplySetting reports that).
std::string SettingAreaType(const TNodesData& nodes, const std::string& key) {
  for (const TNodeData& node : nodes)
    if (node.IsParameter() && (node.Key == key || node.Caption == key)) return node.Area;
  return {};
}

void Add(std::vector<std::size_t>& rows, std::size_t row) {
  if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
}

}  // namespace

std::vector<std::size_t> CommandAreas(DeviceOperation operation, const TAreasData& areas,
                                      const TNodesData& nodes, const CommandInputs& inputs) {
  const bool writes = operation == DeviceOperation::opWrite;
  const bool compares = writes || operation == DeviceOperation::opVerify;
  const bool reads = operation == DeviceOperation::opRead;
  const FileInput files[] = {
      {"--code", &inputs.code_file, AreaKind::akCode, TrMark("program memory")},
      {"--eeprom", &inputs.eeprom_file, AreaKind::akEeprom, TrMark("data EEPROM")},
  };
  if (!compares && !reads) {
    if (inputs.named_areas.empty()) {
      std::vector<std::size_t> all(areas.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      return all;
    }
    return NamedAreas(areas, inputs.named_areas);
  }

  // A file for a memory the device does not have would be left unused whatever the areas are.
  for (const FileInput& input : files) {
    if (input.file->empty()) continue;
    const bool present = std::any_of(areas.begin(), areas.end(),
                                     [&](const TAreaData& area) { return area.Kind == input.kind; });
    if (!present)
      throw EUsageError(
          TrFormat("%s %s is for the %s, but the device has no %s area: leave %s out.",
                   {input.option, *input.file, Tr(input.memory), Tr(input.memory), input.option}));
  }

  if (!inputs.named_areas.empty()) {
    const std::vector<std::size_t> rows = NamedAreas(areas, inputs.named_areas);
    const auto named = [&](AreaKind kind) {
      return std::any_of(rows.begin(), rows.end(), [&](std::size_t i) { return areas[i].Kind == kind; });
    };
    for (const FileInput& input : files) {
      if (!input.file->empty() && !named(input.kind))
        throw EUsageError(
            TrFormat("%s %s gives the %s, but --areas leaves out every %s area: add it to "
                     "--areas or leave %s out.",
                     {input.option, *input.file, Tr(input.memory), Tr(input.memory), input.option}));
      if (!compares || !input.file->empty()) continue;
      for (std::size_t i : rows)
        if (areas[i].Kind == input.kind)
          throw EUsageError(TrFormat(
              writes ? TrMark("The area %s is to be written, but no file is given for it: give %s FILE, or "
                              "leave the area out of --areas (erase clears a chip).")
                     : TrMark("The area %s is to be verified, but no file is given for it: give %s FILE, or "
                              "leave the area out of --areas."),
              {areas[i].Caption, input.option}));
    }
    for (const std::string& key : compares ? inputs.setting_keys : std::vector<std::string>{}) {
      const std::string type = SettingAreaType(nodes, key);
      const bool covered =
          type.empty() ||
          std::none_of(areas.begin(), areas.end(),
                       [&](const TAreaData& area) { return area.AreaType == type; }) ||
          std::any_of(rows.begin(), rows.end(), [&](std::size_t i) { return areas[i].AreaType == type; });
      if (!covered)
        throw EUsageError(TrFormat(
            "--set %s changes the area %s, which --areas leaves out: add it to --areas.", {key, type}));
    }
    return rows;
  }

  if (reads) {
    std::vector<std::size_t> all(areas.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    for (const FileInput& input : files)
      if (!input.file->empty() && areas[i].Kind == input.kind) Add(rows, i);
    for (const std::string& key : inputs.setting_keys) {
      const std::string type = SettingAreaType(nodes, key);
      if (!type.empty() && areas[i].AreaType == type) Add(rows, i);
    }
  }
  if (rows.empty())
    throw EUsageError(Tr(writes
                             ? TrMark("Nothing to write: give --code FILE, --eeprom FILE or --set KEY=CHOICE "
                                      "(or name the areas with --areas).")
                             : TrMark("Nothing to verify: give --code FILE, --eeprom FILE or --set "
                                      "KEY=CHOICE (or name the areas with --areas).")));
  return rows;
}

}  // namespace zembrix
