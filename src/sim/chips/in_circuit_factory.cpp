// The in-circuit chip factory.
#include "sim/chips/in_circuit_factory.h"

#include <optional>

#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {

namespace {

constexpr std::string_view kPicIcpClassName = "TfrmMICROCHIP_PIC_ICP";
constexpr std::string_view kAvrIcpClassName = "TfrmATMEL_AVR_ICP";

std::string_view PartNameOf(std::string_view device_name) {
  constexpr std::string_view kSuffix = "_ICP";
  if (device_name.size() > kSuffix.size() &&
      device_name.substr(device_name.size() - kSuffix.size()) == kSuffix) {
    device_name.remove_suffix(kSuffix.size());
  }
  return device_name;
}

// Cells of the first area of that type, or nothing.
std::optional<std::int32_t> AreaCells(const std::vector<TAreaData>& areas, std::string_view type) {
  for (const TAreaData& area : areas) {
    if (area.AreaType == type && area.EndAddr >= area.StartAddr - 1) return area.EndAddr - area.StartAddr + 1;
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

bool IsInCircuitFamily(std::string_view init_class) {
  return init_class == kPicIcpClassName || init_class == kAvrIcpClassName;
}

std::shared_ptr<InCircuitChip> MakeInCircuitChip(std::string_view init_class, std::string_view device_name,
                                                 const std::vector<TAreaData>& areas,
                                                 const std::filesystem::path& state_file) {
  const std::string_view part_name = PartNameOf(device_name);
  const std::int32_t code = AreaCells(areas, "CODE").value_or(0);
  const std::int32_t eeprom = AreaCells(areas, "EEPROM").value_or(-1);
  std::unique_ptr<InCircuitChip> chip;
  if (init_class == kPicIcpClassName) {
    PicPart part =
        FindPicPart(part_name).value_or(PicPart{"PIC16", 1024, 64, 0x3FE0, 0x3FFF, 0x2000, 0x0100, false});
    chip = std::make_unique<Pic16IcspChip>(part, code, eeprom);
  } else if (init_class == kAvrIcpClassName) {
    AvrPart part =
        FindAvrPart(part_name).value_or(AvrPart{"AT90S", 1024, 128, {0x1E, 0xFF, 0xFF}, true, 0x1F, 0x1F});
    chip = std::make_unique<AvrSerialChip>(part, code, eeprom);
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
