// One device command on several ports at once, for production lines: each port's run is a zembrix-cli of
// its own (a board that hangs or fails never holds up or stops the others), its output lines prefixed
// with its port, then one table of the results; the exit status is the worst of them.
#pragma once

#include <string>
#include <vector>

namespace zembrix {

// The ports of --port (given several times) and of --ports FILE (one a line; blank lines and lines
// starting with '#' are skipped). Throws EUsageError for a file that cannot be read and for a port given
// twice (the same name, or two names of one device).
std::vector<std::string> CommandPorts(const std::vector<std::string>& ports, const std::string& ports_file);

// Runs this program once per port with the command line it was started with, --port and --ports
// replaced by the one port. json: print the results as one JSON array (each result with its port)
// instead of the table. Returns the exit status: usage error before failure before differences.
int RunOnPorts(const std::vector<std::string>& ports, bool json);

// The worse of two exit statuses of device commands.
int WorseExit(int a, int b);

}  // namespace zembrix
