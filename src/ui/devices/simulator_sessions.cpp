// Making and attaching the session's simulated chips.
#include "ui/devices/simulator_sessions.h"

#include "devices/description.h"
#include "link/port_names.h"
#include "link/serial_port.h"
#include "sim/chips/device_simulator.h"

namespace zembrix {
namespace {

std::shared_ptr<SimulatedPeer> MakePeer(const DeviceCatalogue& catalogue, const std::string& device_name) {
  DeviceDescription description;
  // A description that stops early still sizes the chip by the areas read before the fault.
  (void)ReadDescription(catalogue, device_name, description);
  return MakeDeviceSimulator(description).Peer();
}

}  // namespace

void SimulatorSessions::AttachIfSimulated(const DeviceCatalogue& catalogue, const std::string& device_name,
                                          TCustomComm& comm) {
  if (!IsSimulatedPort(comm.DeviceName())) return;
  std::shared_ptr<SimulatedPeer>& peer = peers_[device_name];
  if (!peer) peer = MakePeer(catalogue, device_name);
  if (comm.SimulatedPeerOf() == peer) return;
  if (comm.IsOpen()) comm.Close();
  comm.SetSimulatedPeer(peer);
}

std::shared_ptr<SimulatedPeer> SimulatorSessions::PeerOf(const std::string& device_name) const {
  const auto found = peers_.find(device_name);
  return found == peers_.end() ? nullptr : found->second;
}

std::shared_ptr<ProgrammerBoard> SimulatorSessions::BoardOf(const std::string& device_name) const {
  return std::dynamic_pointer_cast<ProgrammerBoard>(PeerOf(device_name));
}

}  // namespace zembrix
