// Choosing and building the simulated far end of an opened device.
#include "sim/chips/device_simulator.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/device_classes.h"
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
std::string_view BoardFamilyCode(SimulatedTarget target) {
  switch (target) {
    case SimulatedTarget::stPicBoard:
      return "S 2";
    case SimulatedTarget::stAvrBoard:
      return "S 3";
    case SimulatedTarget::stEpromBoard:
      return "S 4";
    default:
      return {};
  }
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
  const TConstructorType* family = FindDeviceClass(device.InitClass);
  const SimulatedTarget target = family != nullptr ? family->Simulator : SimulatedTarget::stNone;
  if (IsInCircuitTarget(target)) {
    simulator.chip = MakeInCircuitChip(target, device.Name, device.Areas, state_file);
    return simulator;
  }
  std::vector<BoardArea> areas;
  for (const TAreaData& area : device.Areas)
    areas.push_back({area.AreaType, area.StartAddr, area.EndAddr, area.Width});
  // Switched to the device's family, the board knows its areas and its signature; detection selects the
  // same family again, which changes nothing.
  simulator.board =
      MakeSimulatedBoard(BoardFamilyCode(target), areas, state_file,
                         device.Signature.empty() ? CatalogueSignature(device.Nodes) : device.Signature);
  return simulator;
}

}  // namespace zembrix
