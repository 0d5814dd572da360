// The socket test rig: catalogue, images, port and simulated board wired as the window wires them.
#include "socket_rig.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "devices/parameters.h"
#include "sim/board_factory.h"
#include "sim/server/board_server.h"

namespace zembrix::test {

DeviceCatalogue ShippedCatalogue() {
  DeviceCatalogue catalogue;
  std::vector<CatalogueError> errors;
  LoadCatalogueFiles({ZEMBRIX_CATALOGUE_DIR}, catalogue, errors);
  if (!errors.empty()) throw std::runtime_error(FormatCatalogueErrors(errors));
  return catalogue;
}

PtyBoardServer::PtyBoardServer(ProgrammerBoard& board) {
  int slave_fd = -1;
  char name[256];
  if (openpty(&master_fd_, &slave_fd, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  slave_path_ = name;
  // The host opens the slave by its name; this end keeps no descriptor of it.
  close(slave_fd);
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  if (pipe(stop_pipe_) != 0) throw std::runtime_error("pipe");
  server_ = std::thread([this, &board] {
    BoardServerOptions options;
    options.idle_save_ms = 0;
    ServeBoard(board, master_fd_, stop_pipe_[0], options);
  });
}

PtyBoardServer::~PtyBoardServer() {
  const char stop = 's';
  (void)!write(stop_pipe_[1], &stop, 1);
  if (server_.joinable()) server_.join();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
  close(master_fd_);
}

SocketRig::SocketRig(const std::string& device_name, Line line, const std::string& extra_catalogue)
    : catalogue_(ShippedCatalogue()) {
  catalogue_.AddText(extra_catalogue, "fixture.chp");
  host.code = &images.code;
  host.eeprom = &images.eeprom;
  host.comm = &comm;
  // As on the main window's port: the component's own event thread stays off.
  comm.SetEventsEnabled(false);
  const std::string family = catalogue_.ReadString("Chip " + device_name, "InitClass");
  const char* family_code = family == kAvrSocketClass ? "S 3" : family == kPicSocketClass ? "S 2" : "S 4";
  std::optional<DescriptionError> error;
  device_ = OpenDevice(catalogue_, device_name, host, &error);
  if (!device_) throw std::runtime_error("no family answers " + device_name);
  if (error) throw std::runtime_error(error->key + ": " + error->message);
  std::vector<BoardArea> areas;
  for (const TAreaData& area : device_->Areas()) {
    areas.push_back({area.AreaType, area.StartAddr, area.EndAddr, area.Width});
  }
  board_ = MakeSimulatedBoard(family_code, areas, {}, device_->State().Signature());
  if (line == Line::kInProcess) {
    comm.SetDeviceName("sim");
    comm.SetSimulatedPeer(board_);
  } else {
    server_ = std::make_unique<PtyBoardServer>(*board_);
    comm.SetDeviceName(server_->SlavePath());
  }
  // Detection is the framework's own affair; these tests start with the programmer found.
  device_->SetConnected(true);
}

SocketRig::~SocketRig() {
  device_.reset();
  server_.reset();
}

void SocketRig::Tick(std::vector<std::string> area_types) {
  for (std::size_t i = 0; i < device_->Areas().size(); ++i) {
    bool tick = area_types.empty();
    for (const std::string& type : area_types) tick = tick || device_->Areas()[i].AreaType == type;
    device_->State().SetAreaTicked(i, tick);
  }
}

std::optional<std::string> SocketRig::Run(DeviceOperation operation) {
  lines_before_run_ = board_->ReceivedLines().size();
  device_->SelectRoutine(operation);
  device_->CheckConnected();
  std::optional<std::string> failure;
  if (device_->Routine()) {
    // Record what ends the routine before the thread reports it.
    device_->SetRoutine([routine = device_->Routine(), &failure] {
      try {
        routine();
      } catch (const std::exception& e) {
        failure = e.what();
        throw;
      }
    });
  }
  device_->StartThread(observer);
  // The thread reports a failure to the observer after it has cleared ThreadSlot(); wait for its very end
  // before the observer goes out of scope.
  device_->WaitThreadDone();
  device_->WaitThreadFinished();
  return failure;
}

std::vector<std::string> SocketRig::LinesOfLastRun() const {
  const auto all = board_->ReceivedLines();
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(lines_before_run_, all.size())), all.end()};
}

std::string SocketRig::ParamText(const std::string& key) const {
  const auto param = device_->State().FindParam(key);
  if (!param) throw std::runtime_error("no parameter " + key);
  return device_->Nodes()[static_cast<std::size_t>(*param)].Text;
}

void SocketRig::Select(const std::string& key, const std::string& choice) {
  if (!device_->State().SetParamByChoiceText(key, choice)) throw std::runtime_error("no choice " + choice);
}

}  // namespace zembrix::test
