// The in-circuit chip factory.
#include "sim/chips/in_circuit_factory.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "devices/device_classes.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"
#include "sim/chips/pic18_icsp_chip.h"
#include "sim/chips/pic_enhanced_chip.h"
#include "text/translate.h"

namespace zembrix {

namespace {

std::string_view PartNameOf(std::string_view device_name) {
  constexpr std::string_view kSuffix = "_ICP";
  if (device_name.size() > kSuffix.size() &&
      device_name.substr(device_name.size() - kSuffix.size()) == kSuffix) {
    device_name.remove_suffix(kSuffix.size());
  }
  return device_name;
}

// Cells of the first area of that type, or nothing.
std::optional<std::int32_t> AreaCells(const std::vector<TAreaData>& areas, AreaKind kind) {
  for (const TAreaData& area : areas) {
    if (area.Kind == kind && area.EndAddr >= area.StartAddr - 1) return area.EndAddr - area.StartAddr + 1;
  }
  return std::nullopt;
}

// The part's row, or a refusal that names the device: a chip without its own row would answer with the
// sizes, signature and timing of some other part.
template <typename Part>
Part Known(std::optional<Part> part, std::string_view device_name) {
  if (!part)
    throw std::runtime_error(TrFormat("The simulator has no chip model of %s: add the part to its tables",
                                      {std::string(device_name)}));
  return *part;
}

void SaveAndRelease(InCircuitChip* raw) {
  std::unique_ptr<InCircuitChip> chip(raw);
  try {
    chip->SaveAttachedState();
  } catch (...) {
    // Nobody is left to tell; SaveAttachedState() called earlier reports the failure.
  }
}

}  // namespace

bool IsInCircuitTarget(SimulatedTarget target) {
  return target == SimulatedTarget::stPic16IcspChip || target == SimulatedTarget::stPic18IcspChip ||
         target == SimulatedTarget::stPicEnhancedChip || target == SimulatedTarget::stAvrSerialChip ||
         target == SimulatedTarget::stAvrPageChip;
}

bool IsInCircuitFamily(std::string_view init_class) {
  const TConstructorType* family = FindDeviceClass(init_class);
  return family != nullptr && IsInCircuitTarget(family->Simulator);
}

std::shared_ptr<InCircuitChip> MakeInCircuitChip(std::string_view init_class, std::string_view device_name,
                                                 const std::vector<TAreaData>& areas,
                                                 const std::filesystem::path& state_file) {
  const TConstructorType* family = FindDeviceClass(init_class);
  if (family == nullptr) return nullptr;
  return MakeInCircuitChip(family->Simulator, device_name, areas, state_file);
}

std::shared_ptr<InCircuitChip> MakeInCircuitChip(SimulatedTarget target, std::string_view device_name,
                                                 const std::vector<TAreaData>& areas,
                                                 const std::filesystem::path& state_file) {
  const std::string_view part_name = PartNameOf(device_name);
  const std::int32_t code = AreaCells(areas, AreaKind::akCode).value_or(0);
  const std::int32_t eeprom = AreaCells(areas, AreaKind::akEeprom).value_or(-1);
  std::unique_ptr<InCircuitChip> chip;
  if (target == SimulatedTarget::stPic16IcspChip) {
    chip = std::make_unique<Pic16IcspChip>(Known(FindPicPart(part_name), device_name), code, eeprom);
  } else if (target == SimulatedTarget::stPic18IcspChip) {
    chip = std::make_unique<Pic18IcspChip>(Known(FindPic18Part(part_name), device_name), code, eeprom);
  } else if (target == SimulatedTarget::stPicEnhancedChip) {
    chip =
        std::make_unique<PicEnhancedChip>(Known(FindPicEnhancedPart(part_name), device_name), code, eeprom);
  } else if (target == SimulatedTarget::stAvrSerialChip) {
    chip = std::make_unique<AvrSerialChip>(Known(FindAvrPart(part_name), device_name), code, eeprom);
  } else if (target == SimulatedTarget::stAvrPageChip) {
    chip = std::make_unique<AvrPageChip>(Known(FindAvrPagePart(part_name), device_name), code, eeprom);
  } else {
    return nullptr;
  }
  if (!state_file.empty()) {
    chip->LoadState(state_file);
    chip->AttachStateFile(state_file);
  }
  return std::shared_ptr<InCircuitChip>(chip.release(), SaveAndRelease);
}

}  // namespace zembrix
