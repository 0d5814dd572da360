// Parsing the command line and running the chosen command, with every outcome mapped to an exit status:
// usage errors 2 (CLI11's message on stderr), failures 1 (the error's own text on stderr).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace zembrix {

// A message as a terminal or a log shows it: the CR LF (or LF CR) the program's texts carry inside is one
// line end, as is a lone CR.
std::string WithPlainLineEnds(std::string_view text);

int RunCommandLine(CLI::App& app, int argc, const char* const* argv);

}  // namespace zembrix
