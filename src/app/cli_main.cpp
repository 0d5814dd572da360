// zembrix-cli: the editor's file work and the programmer's operations from a shell.
#include <CLI/CLI.hpp>

#include "cli/device_commands.h"
#include "cli/file_commands.h"
#include "cli/port_commands.h"
#include "cli/run_command_line.h"
#include "text/translate.h"

int main(int argc, char** argv) {
  zembrix::StartTranslations();
  CLI::App app{"Zembrix: memory images and chip programming from the command line", "zembrix-cli"};
  app.set_version_flag("--version", "zembrix-cli " ZEMBRIX_VERSION);
  app.require_subcommand(1);
  zembrix::AddFileCommands(app);
  zembrix::AddDeviceCommands(app);
  zembrix::AddPortCommands(app);
  return zembrix::RunCommandLine(app, argc, argv);
}
