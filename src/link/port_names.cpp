// Port names to device paths.
#include "link/port_names.h"

#include <strings.h>

namespace zembrix {

bool IsSimulatedPort(const std::string& name) {
  return strcasecmp(name.c_str(), kSimulatedPortName) == 0;
}

std::string PortDevicePath(const std::string& name) {
  // Serial port names are not case-sensitive on the platform the names come from ("com2" is COM2).
  if (name.size() == 4 && strncasecmp(name.c_str(), "com", 3) == 0 && name[3] >= '1' && name[3] <= '4') {
    return "/dev/ttyS" + std::string(1, static_cast<char>(name[3] - 1));
  }
  return name;
}

}  // namespace zembrix
