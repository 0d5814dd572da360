// A pseudo-terminal for zembrix-sim: the master side stays with the simulator, the slave is reachable
// through a symbolic link at a path of the user's choosing, so that a host opens that path as its port.
#pragma once

#include <filesystem>
#include <string>

namespace zembrix {

class PtyLink {
 public:
  // Opens a new pseudo-terminal (raw, so nothing is echoed or translated before the host configures it)
  // and puts a symbolic link to its slave at link_path. An existing symbolic link to a pseudo-terminal
  // (left by an earlier run) is replaced; anything else there is refused. Throws std::runtime_error.
  explicit PtyLink(std::filesystem::path link_path);
  // Removes the link if it still points to this slave, and closes the master.
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  int MasterFd() const { return master_fd_; }
  const std::string& SlaveName() const { return slave_name_; }
  const std::filesystem::path& LinkPath() const { return link_path_; }

 private:
  std::filesystem::path link_path_;
  std::string slave_name_;
  int master_fd_ = -1;
};

// Whether a symbolic link's target names a pseudo-terminal slave (the only links zembrix-sim replaces).
bool IsPseudoTerminalTarget(const std::string& target);

}  // namespace zembrix
