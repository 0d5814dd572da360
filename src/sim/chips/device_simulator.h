// The simulated far end for an opened device, as the port "sim" attaches it in the CLI and the window:
// the chip on the in-circuit adapter for the in-circuit families, otherwise the programmer board, sized
// by the device's areas and answering the signature the catalogue gives for the device.
#pragma once

#include <filesystem>
#include <memory>

#include "devices/description.h"
#include "link/simulated_peer.h"
#include "sim/chips/in_circuit_chip.h"
#include "sim/programmer_board.h"

namespace zembrix {

struct DeviceSimulator {
  std::shared_ptr<ProgrammerBoard> board;  // set for the socket families
  std::shared_ptr<InCircuitChip> chip;     // set for the in-circuit families

  std::shared_ptr<SimulatedPeer> Peer() const;
  // Writes the memories back to the state file given at creation (nothing without one); throws on failure.
  void SaveState() const;
};

// state_file: empty for none; see MakeSimulatedBoard and MakeInCircuitChip for how it is loaded and saved.
DeviceSimulator MakeDeviceSimulator(const DeviceDescription& device,
                                    const std::filesystem::path& state_file = {});

}  // namespace zembrix
