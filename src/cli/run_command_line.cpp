// Exit-status mapping of zembrix-cli.
#include "cli/run_command_line.h"

#include <csignal>
#include <iostream>
#include <new>

#include "cli/exit_status.h"

namespace zembrix {

std::string WithPlainLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += '\n';
      const char pair = c == '\r' ? '\n' : '\r';
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
    } else {
      out += c;
    }
  }
  return out;
}

int RunCommandLine(CLI::App& app, int argc, const char* const* argv) {
  // Beyond a file size limit a write then fails with an error, which the savers report and clean up
  // after, instead of the signal ending the program with a half-written temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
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
    std::cerr << WithPlainLineEnds(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace zembrix
