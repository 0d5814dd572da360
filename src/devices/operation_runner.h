// One device operation from start to end without a window: open the device from the catalogue, pick its
// areas and settings, detect the programmer with a bounded number of attempts, run the family's routine on
// the transport thread and wait for it, ending it when the programmer stays silent too long. The CLI's
// device commands are this object plus argument parsing and printing.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/command_areas.h"
#include "devices/device_classes.h"
#include "devices/device_menu.h"
#include "devices/operation_pipeline.h"
#include "devices/watched_comm.h"
#include "link/port_settings_lists.h"

namespace zembrix {

// A request that names something that does not exist (device, area, parameter, choice): a usage error.
class EUsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

inline constexpr const char* kProgrammerStoppedAnswering = "Programmer stopped answering";

// "Read", "Verify", "Write", "Erase", "Blank check".
const char* OperationName(DeviceOperation operation);

class DeviceRun {
 public:
  // Opens the device named name (EUsageError when it is not in the menu; EDeviceError when no family
  // answers its InitClass or its description cannot be read) with the port name port. For the port
  // "sim", attach_simulator is called with the device's description and the port before the device is
  // created (the in-circuit families open the port as they are created).
  // families: the table the device is opened through (the shipped one unless a test brings its own).
  // trace: where the port's traffic and line changes go, from the first byte on (nullptr: nowhere).
  DeviceRun(const LoadedCatalogue& loaded, const std::string& name, const std::string& port,
            const std::function<void(const DeviceDescription&, TComm&)>& attach_simulator = {},
            std::span<const TConstructorType> families = DeviceClasses(),
            std::shared_ptr<TraceLog> trace = nullptr, const IcpAdapterSettings& adapter = {});
  ~DeviceRun();
  DeviceRun(const DeviceRun&) = delete;
  DeviceRun& operator=(const DeviceRun&) = delete;

  DeviceCore& Device() { return *device_; }
  DeviceHost& Host() { return host_; }
  Workspace& Images() { return workspace_; }
  MemoryImage& Code() { return workspace_.code.TransferImage(); }
  MemoryImage& Eeprom() { return workspace_.eeprom.TransferImage(); }
  WatchedComm& Comm() { return comm_; }

  // The port's speed, framing and flow control (the main port's design until set); an open port takes
  // them at once.
  void SetLineSettings(const PortLineSettings& settings);

  // Ticks the areas named by type or caption (letter case ignored); an empty list ticks every area.
  void SelectAreas(const std::vector<std::string>& names);
  // Ticks the areas the operation acts on with these inputs (CommandAreas); EUsageError as it says.
  void SelectAreasFor(DeviceOperation operation, const CommandInputs& inputs);
  // Selects a choice (its text, or its number from 1) of the parameter with that key or caption, and
  // remembers it for ReadSettingsFirst.
  void ApplySetting(const std::string& parameter, const std::string& choice);

  // The choices ApplySetting made, for the pipeline's read of the settings areas first.
  const std::vector<std::pair<std::string, std::string>>& Settings() const { return settings_; }

  // Runs the operation through the pipeline, waiting in place: detection with detect_attempts attempts,
  // the operation ended after timeout_seconds of silence (0 waits for ever). The observer answers the
  // questions and shows the progress.
  PipelineResult Run(const OperationRequest& request, PipelineObserver& observer, int timeout_seconds,
                     int detect_attempts);
  // The same for one operation with the settings applied so far, its findings decided by resolver (none
  // goes through without one). How it stopped is thrown: a finding before anything is sent as
  // EOperationRefused, a failure (detection, no routine, the routine's error, silence) as EDeviceError
  // with the text to show.
  void Run(DeviceOperation operation, int timeout_seconds, int detect_attempts,
           const std::function<void(int percent)>& progress = {}, const FindingResolver& resolver = {});
  // Throws what stopped the operation, as Run above does.
  void ThrowIfStopped(const PipelineResult& result) const;

  // The parameter tree as text lines: each parameter with its selected choice ("Caption: choice"), marked
  // "(not read)" when that value was neither read from the chip nor chosen.
  std::vector<std::string> ParameterLines() const;

 private:
  Workspace workspace_;
  WatchedComm comm_;
  DeviceHost host_;
  std::unique_ptr<DeviceCore> device_;
  std::vector<std::pair<std::string, std::string>> settings_;
  PortLineSettings line_settings_;
};

// The session of a front end without a window: detection with a bounded number of attempts, and the
// routine's thread waited for in place, ended when the programmer stays silent for timeout_seconds.
class BlockingSession : public OperationSession {
 public:
  BlockingSession(WatchedComm& comm, int timeout_seconds, int detect_attempts)
      : comm_(comm), timeout_seconds_(timeout_seconds), detect_attempts_(detect_attempts) {}
  void DetectProgrammer(DeviceCore& device, std::string& answer) override;
  StepEnd RunRoutine(DeviceCore& device, DeviceOperation step, PipelineObserver& observer) override;

 private:
  WatchedComm& comm_;
  int timeout_seconds_;
  int detect_attempts_;
};

}  // namespace zembrix
