// The built-in simulator behind the port "sim" in the window: one simulated chip per device, made when the
// device is first used on "sim" and kept for the whole session, so that what was written can be read
// back later. Socket devices get a programmer board with the chip in its socket, in-circuit devices the
// chip on the adapter; both are sized by the device's areas.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "devices/catalogue.h"
#include "link/simulated_peer.h"

namespace zembrix {

class ProgrammerBoard;
class TCustomComm;

class SimulatorSessions {
 public:
  // When comm is set to the port "sim": attaches the device's simulated chip (made on first use). A port
  // still open on another chip is closed first, so the device never talks to another device's chip.
  void AttachIfSimulated(const DeviceCatalogue& catalogue, const std::string& device_name, TCustomComm& comm);

  // The peer made for a device, or nullptr (tests switch its faults through it).
  std::shared_ptr<SimulatedPeer> PeerOf(const std::string& device_name) const;
  std::shared_ptr<ProgrammerBoard> BoardOf(const std::string& device_name) const;

 private:
  std::map<std::string, std::shared_ptr<SimulatedPeer>> peers_;
};

}  // namespace zembrix
