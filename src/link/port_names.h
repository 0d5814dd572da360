// What a port name stands for: "Com1".."Com4" the first four serial ports, "sim" the built-in simulator,
// anything else a device path as it stands.
#pragma once

#include <string>

namespace zembrix {

inline constexpr const char* kSimulatedPortName = "sim";

bool IsSimulatedPort(const std::string& name);
// The device path for a port name ("Com3" -> "/dev/ttyS2"; other names unchanged).
std::string PortDevicePath(const std::string& name);

}  // namespace zembrix
