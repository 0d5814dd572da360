// The file commands of zembrix-cli: models, convert and crc.
#pragma once

#include <CLI/CLI.hpp>

namespace zembrix {

void AddFileCommands(CLI::App& app);

}  // namespace zembrix
