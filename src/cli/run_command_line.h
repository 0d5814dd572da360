// Parsing the command line and running the chosen command, with every outcome mapped to an exit status:
// usage errors 2 (CLI11's message on stderr), failures 1 (the error's own text on stderr).
#pragma once

#include <CLI/CLI.hpp>

namespace zembrix {

int RunCommandLine(CLI::App& app, int argc, const char* const* argv);

}  // namespace zembrix
