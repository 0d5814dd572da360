// What the port settings say about the in-circuit adapter beyond the port's name: the wiring table. The
// front ends keep it with the port settings and hand it to the device through its host.
#pragma once

#include "adapters/wiring.h"

namespace zembrix {

struct IcpAdapterSettings {
  WiringTable wiring;
  bool operator==(const IcpAdapterSettings&) const = default;
};

}  // namespace zembrix
