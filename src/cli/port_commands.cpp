// The port list of zembrix-cli.
#include "cli/port_commands.h"

#include <filesystem>
#include <iostream>

#include "adapters/ftdi_devices.h"
#include "link/port_settings_lists.h"
#include "text/translate.h"

namespace zembrix {

std::vector<std::string> PortLines(const std::string& dev_root) {
  namespace fs = std::filesystem;
  const fs::path by_id = fs::path(dev_root) / "serial" / "by-id";
  std::vector<std::string> lines;
  for (const std::string& port : FindSystemPorts(dev_root)) {
    if (fs::path(port).parent_path() == by_id) continue;  // listed with the port it leads to
    std::string line = port;
    std::error_code error;
    for (const std::string& link : FindSystemPorts(dev_root)) {
      if (fs::path(link).parent_path() != by_id) continue;
      if (fs::equivalent(link, port, error) && !error) line += "  " + link;
    }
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
