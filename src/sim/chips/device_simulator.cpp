// Choosing and building the simulated far end of an opened device.
#include "sim/chips/device_simulator.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/board_factory.h"
#include "sim/chips/in_circuit_factory.h"

namespace zembrix {
namespace {

// The text of the first choice of the device's "ID" parameter: the catalogue keeps the expected
// signature there for the AVR parts.
std::string CatalogueSignature(const TNodesData& nodes) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Key != "ID") continue;
    if (i + 1 < nodes.size() && nodes[i + 1].Parent == static_cast<std::int32_t>(i)) return nodes[i + 1].Text;
    return {};
  }
  return {};
}

// The family selection the programmer's firmware knows for each socket family.
std::string_view BoardFamilyCode(std::string_view init_class) {
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"TfrmMICROCHIP_PIC", "S 2"}, {"TfrmATMEL_AVR", "S 3"}, {"TfrmEproms", "S 4"}};
  for (const auto& [name, code] : kCodes)
    if (name == init_class) return code;
  return {};
}

}  // namespace

std::shared_ptr<SimulatedPeer> DeviceSimulator::Peer() const {
  if (chip) return chip;
  return board;
}

void DeviceSimulator::SaveState() const {
  if (board) board->SaveState();
  if (chip) chip->SaveAttachedState();
}

DeviceSimulator MakeDeviceSimulator(const DeviceDescription& device,
                                    const std::filesystem::path& state_file) {
  DeviceSimulator simulator;
  if (IsInCircuitFamily(device.InitClass)) {
    simulator.chip = MakeInCircuitChip(device.InitClass, device.Name, device.Areas, state_file);
    return simulator;
  }
  std::vector<BoardArea> areas;
  for (const TAreaData& area : device.Areas)
    areas.push_back({area.AreaType, area.StartAddr, area.EndAddr, area.Width});
  // Switched to the device's family, the board knows its areas and its signature; detection selects the
  // same family again, which changes nothing.
  simulator.board = MakeSimulatedBoard(BoardFamilyCode(device.InitClass), areas, state_file,
                                       CatalogueSignature(device.Nodes));
  return simulator;
}

}  // namespace zembrix
