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

// Passes what the transport thread reports on to the pipeline's observer; progress counts as a sign of
// life.
class WaitingObserver : public OperationObserver {
 public:
  WaitingObserver(WatchedComm& comm, PipelineObserver& observer) : comm_(comm), observer_(observer) {}
  void ResetProgress() override {
    observer_.TransferStarts();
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
    observer_.Progress(percent);
  }
  WatchedComm& comm_;
  PipelineObserver& observer_;
  mutable std::mutex mutex_;
  std::optional<std::string> exception_;
};

// The convenience run's observer: findings by the resolver, no other question, progress to a function.
class ResolvingObserver : public PipelineObserver {
 public:
  ResolvingObserver(const FindingResolver& resolver, const std::function<void(int)>& progress)
      : resolver_(resolver), progress_(progress) {}
  bool Decide(const OperationFinding& finding) override { return resolver_ && resolver_(finding); }
  bool ConfirmErase(const std::string&) override { return true; }
  std::optional<std::vector<bool>> ConfirmSettingsWrite(const SettingsWriteQuestion& question) override {
    return AnswerWithoutAsking(question);
  }
  void Progress(int percent) override {
    if (progress_) progress_(percent);
  }

 private:
  const FindingResolver& resolver_;
  const std::function<void(int)>& progress_;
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
  for (std::size_t i = 0; i < device_->Areas().size(); ++i) device_->State().SetAreaTicked(i, false);
  for (std::size_t i : rows) device_->State().SetAreaTicked(i, true);
}

void DeviceRun::ApplySetting(const std::string& parameter, const std::string& choice) {
  if (!device_->State().SetParamByChoiceText(parameter, choice))
    throw EUsageError("The device has no parameter " + parameter + " with the choice " + choice);
  settings_.emplace_back(parameter, choice);
}

PipelineResult DeviceRun::Run(const OperationRequest& request, PipelineObserver& observer,
                              int timeout_seconds, int detect_attempts) {
  BlockingSession session(comm_, timeout_seconds, detect_attempts);
  return OperationPipeline(*device_, session, observer).Run(request);
}

void DeviceRun::Run(DeviceOperation operation, int timeout_seconds, int detect_attempts,
                    const std::function<void(int)>& progress, const FindingResolver& resolver) {
  OperationRequest request;
  request.operation = operation;
  request.verify_after_write = false;
  request.settings = settings_;
  ResolvingObserver observer(resolver, progress);
  ThrowIfStopped(Run(request, observer, timeout_seconds, detect_attempts));
}

void DeviceRun::ThrowIfStopped(const PipelineResult& result) const {
  switch (result.stop) {
    case PipelineResult::Stop::kDone:
      return;
    case PipelineResult::Stop::kNothingTicked:
      throw EUsageError(result.nothing_ticked);
    case PipelineResult::Stop::kDeclined:
      if (result.refusal) throw EOperationRefused(*result.refusal);
      throw EDeviceError(Tr("The operation was cancelled"));
    case PipelineResult::Stop::kNotDetected: {
      std::string text = TrFormat("Programmer not detected: %s", {result.detection_answer});
      // A port that opened but brought no answer is often a board set to another speed.
      if (result.detection_answer.rfind(Tr(kErrorAccessingDevice), 0) != 0)
        text += "\n" + TrFormat(
                           "Nothing answered on %s at %s. If the board is set to another speed, give it "
                           "with --baud (and --parity, --data-bits, --stop-bits, --flow for the rest).",
                           {comm_.DeviceName(), LineSettingsText(line_settings_)});
      throw EDeviceError(text);
    }
    case PipelineResult::Stop::kFailed:
      throw EDeviceError(result.steps.empty() ? std::string() : result.steps.back().end.failure);
  }
}

void BlockingSession::DetectProgrammer(DeviceCore& device, std::string& answer) {
  DetectProgrammerBlocking(device, detect_attempts_, &answer);
}

StepEnd BlockingSession::RunRoutine(DeviceCore& device, DeviceOperation step, PipelineObserver& observer) {
  StepEnd end;
  // The window would open its progress window and wait for Abort; here nobody could press it.
  if (!device.Routine()) {
    end.failure = std::string(OperationName(step)) + " is not available for this device";
    return end;
  }
  WaitingObserver waiting(comm_, observer);
  comm_.MarkActivity();
  device.StartThread(waiting);
  while (device.ThreadRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Half a second of grace: a block read that falls silent for the same time ends on its own first, with
    // the transport's more precise text.
    if (timeout_seconds_ > 0 &&
        WatchedComm::NowMs() - comm_.LastActivityMs() > std::int64_t{timeout_seconds_} * 1000 + 500) {
      device.RequestStop(true);
      device.WaitThreadFinished();
      end.timed_out = true;
      end.failure = kProgrammerStoppedAnswering;
      return end;
    }
  }
  device.WaitThreadFinished();
  if (auto text = waiting.Exception()) {
    end.thread_error = *text;
    const std::optional<OperationFinding> refusal = device.LastRefusal();
    end.failure = refusal ? RefusalText(*refusal) : *text;
    return end;
  }
  end.succeeded = true;
  return end;
}

std::vector<std::string> DeviceRun::ParameterLines() const {
  std::vector<std::string> lines;
  for (const TNodeData& node : device_->Nodes())
    if (node.IsParameter()) lines.push_back(ParameterLine(node));
  return lines;
}

}  // namespace zembrix
