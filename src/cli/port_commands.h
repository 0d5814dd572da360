// "zembrix-cli ports": the ports this machine has for the programmer and the in-circuit adapters.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace zembrix {

void AddPortCommands(CLI::App& app);

// One line per port: each USB serial port under dev_root with the stable name that leads to it
// (serial/by-id), its USB serial number and description, then each FTDI device with the name that opens it
// for synchronous bit-bang, its description and maker.
std::vector<std::string> PortLines(const std::string& dev_root = "/dev");

}  // namespace zembrix
