// Exit-status mapping of zembrix-cli.
#include "cli/run_command_line.h"

#include <iostream>
#include <new>

#include "cli/exit_status.h"

namespace zembrix {

int RunCommandLine(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
    return kExitSuccess;
  } catch (const CLI::ParseError& e) {
    // Help and version requests come here too and end successfully.
    const int code = app.exit(e);
    return code == static_cast<int>(CLI::ExitCodes::Success) ? kExitSuccess : kExitUsage;
  } catch (const CommandExit& e) {
    return e.Status();
  } catch (const std::bad_alloc&) {
    std::cerr << "Out of memory\n";
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace zembrix
