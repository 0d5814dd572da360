// Which memory areas a device command acts on. Write and Verify act on the areas they are given something
// for: a program-memory file, a data-EEPROM file, the keys of --set. --areas names them instead; then every
// named memory area needs its file and every file its area, since a write would otherwise program the
// erased pattern over the chip's data or quietly leave the file out. Read, Erase and Blank check act on
// every area unless --areas names some.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "devices/description.h"

namespace zembrix {

enum class DeviceOperation;

struct CommandInputs {
  std::vector<std::string> named_areas;   // --areas, by type or caption (letter case ignored); empty: none
  std::string code_file;                  // --code; empty: none
  std::string eeprom_file;                // --eeprom
  std::vector<std::string> setting_keys;  // the KEY of each --set KEY=CHOICE (a key or a caption)
};

// The indexes (into areas, first to last) the operation acts on. Throws EUsageError with what to give
// instead when nothing is left to act on, an area is unknown, a named memory area has no file, a file
// has no area, or a --set key's area is left out of the named ones.
std::vector<std::size_t> CommandAreas(DeviceOperation operation, const TAreasData& areas,
                                      const TNodesData& nodes, const CommandInputs& inputs);

}  // namespace zembrix
