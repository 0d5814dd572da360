// The in-circuit chip factory.
#include "sim/chips/in_circuit_factory.h"

#include <optional>

#include "devices/device_classes.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"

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
  return target == SimulatedTarget::stPic16IcspChip || target == SimulatedTarget::stAvrSerialChip ||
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
    PicPart part = FindPicPart(part_name).value_or(PicPart{"PIC16", 1024, 64, 0x3FE0, 0x3FFF, 0x2000, 0x0100,
                                                           PicCommandSet::k16F84A, 1, 4000, 4000, 10000});
    chip = std::make_unique<Pic16IcspChip>(part, code, eeprom);
  } else if (target == SimulatedTarget::stAvrSerialChip) {
    AvrPart part = FindAvrPart(part_name).value_or(
        AvrPart{"AT90S", 1024, 128, {0x1E, 0xFF, 0xFF}, AvrLockRead::kLockAndFuses, 0x1F, 0x1F});
    chip = std::make_unique<AvrSerialChip>(part, code, eeprom);
  } else if (target == SimulatedTarget::stAvrPageChip) {
    // A name that is no known part gets an ATmega328P-like part of the catalogue's sizes.
    const AvrPagePart part = FindAvrPagePart(part_name).value_or(*FindAvrPagePart("ATmega328P"));
    chip = std::make_unique<AvrPageChip>(part, code, eeprom);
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
