// Makes the in-circuit adapter the port settings name, with the wiring of the family's protocol.
#pragma once

#include <memory>

#include "adapters/adapter_settings.h"
#include "adapters/icp_adapter.h"

namespace zembrix {

class TComm;

// The settings' kind of adapter on the port: the serial port's modem lines for every port name the port
// component opens, or an Arduino as ISP (AVR chips only), which is told about `target`. A wiring the
// adapter cannot carry, or a protocol it does not speak, throws std::invalid_argument with the text for
// the user.
std::unique_ptr<IcpAdapter> MakeIcpAdapter(TComm* const& comm, const IcpAdapterSettings& settings,
                                           IcpProtocol protocol, const IcpTarget& target = {});

}  // namespace zembrix
