// Which images opening a device would cut.
#include "devices/device_switch.h"

#include <algorithm>

namespace zembrix {

std::vector<GridSetup::Target> ImagesCutByOpening(const DeviceCatalogue& catalogue, const std::string& name,
                                                  std::int32_t code_bytes, std::int32_t eeprom_bytes) {
  DeviceDescription description;
  ReadDescription(catalogue, name, description);  // what could be read is what the device will size
  std::vector<GridSetup::Target> cut;
  for (const TAreaData& area : description.Areas) {
    GridSetup setup;
    try {
      setup = ApplyAreaToGrid(area);
    } catch (const std::exception&) {
      continue;  // an area that cannot size an image leaves it alone
    }
    const bool code = setup.target == GridSetup::Target::kCode;
    if (setup.target == GridSetup::Target::kNone) continue;
    if (setup.DataCount < (code ? code_bytes : eeprom_bytes) &&
        std::find(cut.begin(), cut.end(), setup.target) == cut.end())
      cut.push_back(setup.target);
  }
  return cut;
}

}  // namespace zembrix
