// Makes the in-circuit adapter a port name stands for, with the wiring of the family's protocol.
#pragma once

#include <memory>

#include "adapters/adapter_settings.h"
#include "adapters/icp_adapter.h"

namespace zembrix {

class TComm;

// The serial port's modem lines for every port name the port component opens. A wiring the adapter cannot
// carry throws std::invalid_argument with the text for the user.
std::unique_ptr<IcpAdapter> MakeIcpAdapter(TComm* const& comm, const IcpAdapterSettings& settings,
                                           IcpProtocol protocol);

}  // namespace zembrix
