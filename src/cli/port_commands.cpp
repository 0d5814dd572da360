// The port list of zembrix-cli.
#include "cli/port_commands.h"

#include <iostream>

#include "adapters/ftdi_devices.h"
#include "link/serial_port_list.h"
#include "text/translate.h"

namespace zembrix {

std::vector<std::string> PortLines(const std::string& dev_root) {
  // Each port with what tells one board from another: its by-id link, USB serial number and description.
  std::vector<std::string> lines;
  for (const SerialPortInfo& port : ListSerialPorts(dev_root)) {
    std::string line = port.path;
    for (const std::string* field : {&port.by_id, &port.serial, &port.description})
      if (!field->empty()) line += "  " + *field;
    lines.push_back(line);
  }
  for (const FtdiDeviceInfo& device : FindFtdiDevices()) lines.push_back(FtdiDeviceLine(device));
  return lines;
}

void AddPortCommands(CLI::App& app) {
  CLI::App* ports = app.add_subcommand(
      "ports", Tr("List the USB serial ports (with their /dev/serial/by-id names) and the FTDI devices "
                  "(ftdi:SERIAL names for the in-circuit adapter in bit-bang mode)"));
  ports->callback([] {
    const std::vector<std::string> lines = PortLines();
    if (lines.empty()) std::cerr << Tr("No USB serial port and no FTDI device is connected.") << '\n';
    for (const std::string& line : lines) std::cout << line << '\n';
  });
}

}  // namespace zembrix
