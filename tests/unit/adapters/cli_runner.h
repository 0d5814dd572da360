// Runs zembrix-cli's device and port commands in the test's process, keeping what they print.
#pragma once

#include <CLI/CLI.hpp>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/device_commands.h"
#include "cli/port_commands.h"
#include "cli/run_command_line.h"

namespace zembrix {

struct Cli {
  int Run(std::vector<std::string> words) {
    CLI::App app{"test", "zembrix-cli"};
    app.require_subcommand(1);
    AddDeviceCommands(app);
    AddPortCommands(app);
    std::vector<const char*> argv{"zembrix-cli"};
    for (const std::string& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    const int status = RunCommandLine(app, static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    stdout_text = out.str();
    stderr_text = err.str();
    return status;
  }
  std::string stdout_text, stderr_text;
};

}  // namespace zembrix
