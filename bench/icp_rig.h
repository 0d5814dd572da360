// A device on a simulated in-circuit adapter, as the in-circuit benchmarks set it up: the catalogue, the
// images, a port whose far end is the chip model the description names, and the opened family.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/families/icp_family.h"
#include "image/image_document.h"
#include "link/serial_port.h"
#include "sim/chips/in_circuit_factory.h"

namespace zembrix {

// The text of a file of the shipped catalogue (the benchmark's target defines ZEMBRIX_CATALOGUE_DIR).
inline std::string ShippedCatalogue(const char* file) {
  std::ifstream in(std::string(ZEMBRIX_CATALOGUE_DIR) + "/" + file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SimulatedIcpRig {
  SimulatedIcpRig(std::string_view catalogue_text, const std::string& name) {
    catalogue.AddText(catalogue_text);
    DeviceDescription description;
    ReadDescription(catalogue, name, description);
    comm.SetDeviceName("sim");
    comm.SetSimulatedPeer(MakeInCircuitChip(description.InitClass, name, description.Areas));
    host.code = &images.code;
    host.eeprom = &images.eeprom;
    host.comm = &comm;
    device = OpenDevice(catalogue, name, host);
  }

  IcpFamilyCore& Icp() { return dynamic_cast<IcpFamilyCore&>(*device); }

  DeviceCatalogue catalogue;
  Workspace images;
  TComm comm;
  DeviceHost host;
  std::unique_ptr<DeviceCore> device;
};

}  // namespace zembrix
