// The adapter the port settings name.
#include "adapters/adapter_factory.h"

#include <stdexcept>

#include "adapters/arduino_isp_adapter.h"
#include "adapters/ftdi_adapter.h"
#include "adapters/ftdi_port_name.h"
#include "adapters/modem_line_adapter.h"
#include "link/serial_port.h"
#include "text/translate.h"

namespace zembrix {

std::unique_ptr<IcpAdapter> MakeIcpAdapter(TComm* const& comm, const IcpAdapterSettings& settings,
                                           IcpProtocol protocol, const IcpTarget& target) {
  if (settings.kind == IcpAdapterKind::kArduinoIsp) {
    if (protocol != IcpProtocol::kAvr)
      throw std::invalid_argument(
          Tr("An Arduino as ISP programs AVR chips only: choose the adapter on the serial lines in the port "
             "settings for PIC chips."));
    return std::make_unique<ArduinoIspAdapter>(comm, target);
  }
  const IcpWiring& wiring = settings.wiring.For(protocol);
  const std::string port = comm != nullptr ? comm->DeviceName() : std::string();
  if (IsFtdiPort(port)) {
    std::string error;
    const std::optional<FtdiPortName> name = ParseFtdiPortName(port, &error);
    if (!name) throw std::invalid_argument(error);
    if (const auto problem = WiringProblem(wiring, false)) throw std::invalid_argument(*problem);
    return std::make_unique<FtdiAdapter>(port, *name, wiring, settings.ftdi);
  }
  if (const auto problem = WiringProblem(wiring, true)) throw std::invalid_argument(*problem);
  return std::make_unique<ModemLineAdapter>(comm, wiring);
}

}  // namespace zembrix
