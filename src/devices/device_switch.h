// What opening a device does to the images held now: a chip smaller than an image cuts it to the chip's
// size, so a front end asks about unsaved work in such an image before it opens the device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/catalogue.h"
#include "devices/description.h"

namespace zembrix {

// The images (kCode, kEeprom) that opening device name would cut, given their present sizes in bytes.
std::vector<GridSetup::Target> ImagesCutByOpening(const DeviceCatalogue& catalogue, const std::string& name,
                                                  std::int32_t code_bytes, std::int32_t eeprom_bytes);

}  // namespace zembrix
