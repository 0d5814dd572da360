// The adapter a port name stands for.
#include "adapters/adapter_factory.h"

#include <stdexcept>

#include "adapters/modem_line_adapter.h"

namespace zembrix {

std::unique_ptr<IcpAdapter> MakeIcpAdapter(TComm* const& comm, const IcpAdapterSettings& settings,
                                           IcpProtocol protocol) {
  const IcpWiring& wiring = settings.wiring.For(protocol);
  if (const auto problem = WiringProblem(wiring, true)) throw std::invalid_argument(*problem);
  return std::make_unique<ModemLineAdapter>(comm, wiring);
}

}  // namespace zembrix
