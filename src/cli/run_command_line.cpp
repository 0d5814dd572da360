// Exit-status mapping of zembrix-cli.
#include "cli/run_command_line.h"

#include <csignal>
#include <iostream>
#include <new>

#include "cli/exit_status.h"
#include "text/translate.h"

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

namespace {

// The headings and standard entries CLI11 writes into help and usage texts, in the user's language.
void TranslateHelpFrame(CLI::App& command) {
  for (CLI::Option* option : command.get_options()) {
    if (option->get_group() == "Options") option->group(Tr("Options"));
    if (option->get_description() == "Print this help message and exit")
      option->description(Tr("Print this help message and exit"));
    else if (option->get_description() == "Display program version information and exit")
      option->description(Tr("Display program version information and exit"));
  }
  for (CLI::App* sub : command.get_subcommands({})) {
    if (sub->get_group() == "Subcommands") sub->group(Tr("Subcommands"));
    TranslateHelpFrame(*sub);
  }
}

void TranslateHelpLabels(CLI::App& app) {
  const auto formatter = app.get_formatter();
  for (const char* label :
       {TrMark("Usage"), TrMark("OPTIONS"), TrMark("SUBCOMMAND"), TrMark("SUBCOMMANDS"), TrMark("REQUIRED"),
        TrMark("Positionals"), TrMark("Needs"), TrMark("Excludes"), TrMark("Env")})
    formatter->label(label, Tr(label));
}

}  // namespace

int RunCommandLine(CLI::App& app, int argc, const char* const* argv) {
  TranslateHelpLabels(app);
  TranslateHelpFrame(app);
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
    std::cerr << Tr("Out of memory") << '\n';
    return kExitFailed;
  } catch (const std::exception& e) {
    std::cerr << WithPlainLineEnds(e.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace zembrix
