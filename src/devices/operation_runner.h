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

  // The ticked lock, fuse and configuration areas that a setting was applied to and that the chip can
  // give back: a Write or Verify reads them first (ReadSettingsFirst).
  std::vector<std::size_t> SettingAreasToReadFirst() const;
  // Before a Write or Verify of settings: reads SettingAreasToReadFirst from the chip, so that the keys
  // nobody set keep the chip's values, and applies the chosen settings again over what was read. The
  // checks that refuse the operation whatever the chip holds (data beyond an area, words too wide, fuses
  // of an area that cannot be read and were not all set) come first, so that nothing is sent for a
  // command that would be refused. Does nothing when no such area is ticked.
  void ReadSettingsFirst(DeviceOperation operation, int timeout_seconds, int detect_attempts,
                         const std::function<void(int percent)>& progress = {});

  // Decides the findings of the checks before and during an operation (the command line: by its flags).
  // Without one, every finding stops the operation.
  void SetFindingResolver(FindingResolver resolver);

  // Runs the operation to its end. A finding made before
  // anything is sent and not let through throws EOperationRefused; one made during the operation throws
  // EDeviceError with its RefusalText. Failures
  // (detection, no routine, the routine's error, silence for timeout_seconds; 0 waits for ever) throw
  // EDeviceError with the text to show.
  void Run(DeviceOperation operation, int timeout_seconds, int detect_attempts,
           const std::function<void(int percent)>& progress = {});

  // Called as each transfer of an operation starts (the progress of the next area begins); may be empty.
  void OnTransferStart(std::function<void()> transfer_starts) {
    transfer_starts_ = std::move(transfer_starts);
  }

  // The parameter tree as text lines: each parameter with its selected choice ("Caption: choice"), marked
  // "(not read)" when that value was neither read from the chip nor chosen.
  std::vector<std::string> ParameterLines() const;

 private:
  Workspace workspace_;
  WatchedComm comm_;
  DeviceHost host_;
  std::unique_ptr<DeviceCore> device_;
  FindingResolver resolver_;
  std::vector<std::pair<std::string, std::string>> settings_;
  PortLineSettings line_settings_;
  std::function<void()> transfer_starts_;
};

}  // namespace zembrix
