// A socket device opened from the shipped catalogue, with the two memory images, a port and the simulated
// programmer board at its far end: in-process through the port "sim", or over a pseudo-terminal through
// the POSIX backend with the board served on the master side. Runs one operation to its end.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/catalogue.h"
#include "devices/device_classes.h"
#include "devices/device_core.h"
#include "image/memory_image.h"
#include "link/serial_port.h"
#include "sim/programmer_board.h"

namespace zembrix::test {

enum class Line { kInProcess, kPty };

// Records what an operation reports to its front end.
class RecordingObserver : public OperationObserver {
 public:
  void ResetProgress() override { resets++; }
  void ShowProgress(int percent) override { shown.push_back(percent); }
  void OperationFinished() override { finished++; }
  // The rig records the routine's exception itself; the report is kept from the console.
  bool KeepsThreadExceptions() const override { return true; }

  std::atomic<int> resets{0};
  std::atomic<int> finished{0};
  std::vector<int> shown;  // written through SyncCall only
};

// Serves a board on the master side of a pseudo-terminal until destroyed.
class PtyBoardServer {
 public:
  explicit PtyBoardServer(ProgrammerBoard& board);
  ~PtyBoardServer();
  const std::string& SlavePath() const { return slave_path_; }

 private:
  int master_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::string slave_path_;
  std::thread server_;
};

class SocketRig {
 public:
  // Opens the named device of the shipped catalogue (and of extra_catalogue, catalogue text of its own) on a
  // fresh board of its family.
  explicit SocketRig(const std::string& device_name, Line line = Line::kInProcess,
                     const std::string& extra_catalogue = {});
  ~SocketRig();

  DeviceCore& Device() { return *device_; }
  template <class Family>
  Family& As() {
    return dynamic_cast<Family&>(*device_);
  }
  ProgrammerBoard& Board() { return *board_; }

  // Ticks exactly the areas of these types (all areas when empty).
  void Tick(std::vector<std::string> area_types = {});
  // Runs the operation through the engine as a button press does (detection counted as done) and waits for
  // its end. Returns the text of the exception that ended it, if any.
  std::optional<std::string> Run(DeviceOperation operation);
  // The lines the board received during the last Run.
  std::vector<std::string> LinesOfLastRun() const;
  // Parameter node text of the parameter with that key.
  std::string ParamText(const std::string& key) const;
  // Selects the choice with that text for the parameter with that key.
  void Select(const std::string& key, const std::string& choice);

  Workspace images;

  MemoryImage& code = images.code.TransferImage();

  MemoryImage& eeprom = images.eeprom.TransferImage();
  TComm comm;
  DeviceHost host;
  RecordingObserver observer;

 private:
  DeviceCatalogue catalogue_;
  std::shared_ptr<ProgrammerBoard> board_;
  std::unique_ptr<PtyBoardServer> server_;
  std::unique_ptr<DeviceCore> device_;
  std::size_t lines_before_run_ = 0;
};

// The shipped catalogue (the build copies it next to the test executables' sources' build tree).
DeviceCatalogue ShippedCatalogue();

}  // namespace zembrix::test
