// The device commands of zembrix-cli: devices, read, verify, write, erase and blank.
#pragma once

#include <CLI/CLI.hpp>

namespace zembrix {

void AddDeviceCommands(CLI::App& app);

}  // namespace zembrix
