// Running one device operation to its end without a window.
#include "devices/operation_runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "devices/detection.h"
#include "devices/errors.h"
#include "devices/parameters.h"
#include "link/comm_errors.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// Collects what the transport thread reports; progress counts as a sign of life.
class WaitingObserver : public OperationObserver {
 public:
  WaitingObserver(WatchedComm& comm, const std::function<void(int)>& progress,
                  const std::function<void()>& transfer_starts)
      : comm_(comm), progress_(progress), transfer_starts_(transfer_starts) {}
  void ResetProgress() override {
    if (transfer_starts_) transfer_starts_();
    Show(0);
  }
  void ShowProgress(int percent) override { Show(percent); }
  bool KeepsThreadExceptions() const override { return true; }
  void ThreadException(const std::string& text) override {
    std::lock_guard lock(mutex_);
    exception_ = text;
  }
  std::optional<std::string> Exception() const {
    std::lock_guard lock(mutex_);
    return exception_;
  }

 private:
  void Show(int percent) {
    comm_.MarkActivity();
    if (progress_) progress_(percent);
  }
  WatchedComm& comm_;
  const std::function<void(int)>& progress_;
  const std::function<void()>& transfer_starts_;
  mutable std::mutex mutex_;
  std::optional<std::string> exception_;
};

}  // namespace

const char* OperationName(DeviceOperation operation) {
  return OperationRowOf(operation).name;
}

DeviceRun::DeviceRun(const LoadedCatalogue& loaded, const std::string& name, const std::string& port,
                     const std::function<void(const DeviceDescription&, TComm&)>& attach_simulator,
                     std::span<const TConstructorType> families, std::shared_ptr<TraceLog> trace,
                     const IcpAdapterSettings& adapter) {
  // The images start as the main window's grids do; nothing here undoes, so they keep no history.
  for (ImageDocument* document : {&workspace_.code, &workspace_.eeprom}) {
    document->SetHistoryLimit(0);
    document->Change([](MemoryImage& image) { image.SetDataCount(256); });
    document->ClearHistory();
    document->MarkSaved();
  }
  ApplyMainPortDesign(comm_);
  comm_.SetEventsEnabled(false);
  comm_.SetTrace(std::move(trace));
  comm_.SetDeviceName(port);
  host_.code = &workspace_.code;
  host_.eeprom = &workspace_.eeprom;
  host_.comm = &comm_;
  host_.adapter = adapter;
  const MenuEntry* entry = FindMenuEntry(loaded.menu, name);
  if (entry == nullptr || !entry->IsDevice) throw EUsageError(TrFormat("Unknown device: %s", {name}));
  // The menu lists a device by its section's words ("[Chip  W]"), but a device is read from [Chip W].
  if (loaded.catalogue.FindSection("Chip " + name) == nullptr)
    throw EUsageError("Unknown device: " + name + "\nNo device " + name +
                      " exists: the catalogue has no section [Chip " + name + "] ([" + entry->Section +
                      "] is named with more than one space)");
  std::optional<DescriptionError> error;
  if (port == "sim" && attach_simulator) {
    DeviceDescription description;
    error = ReadDescription(loaded.catalogue, name, description);
    attach_simulator(description, comm_);
  }
  device_ = OpenDevice(loaded.catalogue, name, host_, &error, families);
  if (!device_) throw EDeviceError(TrFormat("No device family is registered as %s", {entry->InitClass}));
  if (error) throw EDeviceError("Chip " + name + " " + error->key + ": " + error->message);
}

DeviceRun::~DeviceRun() {
  device_.reset();
  if (comm_.IsOpen()) comm_.Close();
}

void DeviceRun::SetLineSettings(const PortLineSettings& settings) {
  line_settings_ = settings;
  ApplyLineSettings(comm_, settings);
}

void DeviceRun::SelectAreas(const std::vector<std::string>& names) {
  CommandInputs inputs;
  inputs.named_areas = names;
  SelectAreasFor(DeviceOperation::opErase, inputs);
}

void DeviceRun::SelectAreasFor(DeviceOperation operation, const CommandInputs& inputs) {
  const std::vector<std::size_t> rows = CommandAreas(operation, device_->Areas(), device_->Nodes(), inputs);
  for (std::size_t i = 0; i < device_->Areas().size(); ++i) device_->SetAreaTicked(i, false);
  for (std::size_t i : rows) device_->SetAreaTicked(i, true);
}

void DeviceRun::ApplySetting(const std::string& parameter, const std::string& choice) {
  if (!device_->SetParamByChoiceText(parameter, choice))
    throw EUsageError("The device has no parameter " + parameter + " with the choice " + choice);
  settings_.emplace_back(parameter, choice);
}

namespace {

bool IsSettingsArea(AreaKind kind) {
  switch (kind) {
    case AreaKind::akLockBits:
    case AreaKind::akFuses:
    case AreaKind::akLowFuse:
    case AreaKind::akHighFuse:
    case AreaKind::akExtFuse:
    case AreaKind::akConfig:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::size_t> DeviceRun::SettingAreasToReadFirst() const {
  std::vector<std::size_t> rows;
  const TAreasData& areas = device_->Areas();
  for (std::size_t row : device_->TickedAreas()) {
    if (!IsSettingsArea(areas[row].Kind) || !areas[row].Readable) continue;
    for (const auto& setting : settings_) {
      // Named, not a structured binding: clang 14 (the fuzz build) cannot capture those in a lambda.
      const std::string& key = setting.first;
      const auto param = std::find_if(
          device_->Nodes().begin(), device_->Nodes().end(),
          [&](const TNodeData& n) { return n.IsParameter() && (n.Key == key || n.Caption == key); });
      if (param != device_->Nodes().end() && param->Area == areas[row].AreaType) {
        rows.push_back(row);
        break;
      }
    }
  }
  return rows;
}

void DeviceRun::ReadSettingsFirst(DeviceOperation operation, int timeout_seconds, int detect_attempts,
                                  const std::function<void(int)>& progress) {
  const std::vector<std::size_t> first = SettingAreasToReadFirst();
  if (first.empty()) return;
  std::vector<OperationFinding> findings;
  for (OperationFinding& finding : device_->FindingsBefore(operation))
    if (finding.rule == "outside-area" || finding.rule == "wide-words")
      findings.push_back(std::move(finding));
  if (operation == DeviceOperation::opWrite)
    for (const DeviceCore::UnconfirmedArea& area : device_->UnconfirmedFuseWrites())
      if (std::find(first.begin(), first.end(), area.area) == first.end())
        findings.push_back(device_->UnreadFusesFinding(area));
  ResolveFindings(findings, resolver_);

  const auto tick_only = [this](const std::vector<std::size_t>& rows) {
    for (std::size_t i = 0; i < device_->Areas().size(); ++i)
      device_->SetAreaTicked(i, std::find(rows.begin(), rows.end(), i) != rows.end());
  };
  const std::vector<std::size_t> ticked = device_->TickedAreas();
  tick_only(first);
  try {
    Run(DeviceOperation::opRead, timeout_seconds, detect_attempts, progress);
  } catch (...) {
    tick_only(ticked);
    throw;
  }
  tick_only(ticked);
  // The read decoded the chip's values into every parameter of those areas; the chosen ones win.
  for (const auto& [key, choice] : settings_) device_->SetParamByChoiceText(key, choice);
}

void DeviceRun::Run(DeviceOperation operation, int timeout_seconds, int detect_attempts,
                    const std::function<void(int)>& progress) {
  std::string answer;
  device_->SetConnectHandler([&answer, detect_attempts](DeviceCore& d) {
    return DetectProgrammerBlocking(d, detect_attempts, &answer);
  });
  device_->SelectRoutine(operation);
  ResolveFindings(device_->FindingsBefore(operation), resolver_);
  try {
    device_->CheckConnected();
  } catch (const EAbort&) {
    std::string text = TrFormat("Programmer not detected: %s", {answer});
    // A port that opened but brought no answer is often a board set to another speed.
    if (answer.rfind(Tr(kErrorAccessingDevice), 0) != 0)
      text += "\n" + TrFormat(
                         "Nothing answered on %s at %s. If the board is set to another speed, give it "
                         "with --baud (and --parity, --data-bits, --stop-bits, --flow for the rest).",
                         {comm_.DeviceName(), LineSettingsText(line_settings_)});
    throw EDeviceError(text);
  }
  // The window would open its progress window and wait for Abort; here nobody could press it.
  if (!device_->Routine())
    throw EDeviceError(std::string(OperationName(operation)) + " is not available for this device");

  WaitingObserver observer(comm_, progress, transfer_starts_);
  comm_.MarkActivity();
  device_->StartThread(observer);
  while (device_->ThreadRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Half a second of grace: a block read that falls silent for the same time ends on its own first, with
    // the transport's more precise text.
    if (timeout_seconds > 0 &&
        WatchedComm::NowMs() - comm_.LastActivityMs() > std::int64_t{timeout_seconds} * 1000 + 500) {
      device_->RequestStop(true);
      device_->WaitThreadFinished();
      throw EDeviceError(kProgrammerStoppedAnswering);
    }
  }
  device_->WaitThreadFinished();
  if (auto text = observer.Exception()) {
    if (auto refusal = device_->LastRefusal()) throw EDeviceError(RefusalText(*refusal));
    throw EDeviceError(*text);
  }
}

void DeviceRun::SetFindingResolver(FindingResolver resolver) {
  resolver_ = resolver;
  device_->SetFindingResolver(std::move(resolver));
}

std::vector<std::string> DeviceRun::ParameterLines() const {
  std::vector<std::string> lines;
  for (const TNodeData& node : device_->Nodes())
    if (node.IsParameter()) lines.push_back(ParameterLine(node));
  return lines;
}

}  // namespace zembrix
