// Sequencing one device operation for every front end.
#include "devices/operation_pipeline.h"

#include <algorithm>
#include <chrono>

#include "devices/operation_summary.h"
#include "text/translate.h"

namespace zembrix {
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

void TickOnly(DeviceCore& device, const std::vector<std::size_t>& rows) {
  for (std::size_t i = 0; i < device.Areas().size(); ++i)
    device.State().SetAreaTicked(i, std::find(rows.begin(), rows.end(), i) != rows.end());
}

// The ticks of the user, back as they were however the operation ends.
class KeptTicks {
 public:
  explicit KeptTicks(DeviceCore& device) : device_(device), ticked_(device.State().TickedAreas()) {}
  ~KeptTicks() { TickOnly(device_, ticked_); }
  KeptTicks(const KeptTicks&) = delete;
  KeptTicks& operator=(const KeptTicks&) = delete;
  const std::vector<std::size_t>& Ticked() const { return ticked_; }

 private:
  DeviceCore& device_;
  std::vector<std::size_t> ticked_;
};

// Findings met by the routine on the chip are the observer's to decide while the operation runs.
class FindingsDuringRun {
 public:
  FindingsDuringRun(DeviceCore& device, PipelineObserver& observer) : device_(device) {
    device.SetFindingResolver(
        [&observer](const OperationFinding& finding) { return observer.Decide(finding); });
  }
  ~FindingsDuringRun() { device_.SetFindingResolver({}); }
  FindingsDuringRun(const FindingsDuringRun&) = delete;
  FindingsDuringRun& operator=(const FindingsDuringRun&) = delete;

 private:
  DeviceCore& device_;
};

}  // namespace

const StepReport* PipelineResult::Main() const {
  for (const StepReport& report : steps)
    if (!report.settings_first && !report.follows_write) return &report;
  return nullptr;
}

const StepReport* PipelineResult::VerifyAfterWrite() const {
  for (const StepReport& report : steps)
    if (report.follows_write) return &report;
  return nullptr;
}

std::string StepResultLine(const DeviceCore& device, const StepReport& report) {
  if (!report.end.succeeded) return FailedSummary(report.step, report.seconds, report.end.failure);
  std::string line = OperationSummary(report.step, AmountsOf(device.Areas(), report.areas), report.seconds,
                                      device.DifferenceCount());
  if (!report.skipped.empty()) line += "; " + SkippedText(report.skipped);
  return line;
}

std::vector<std::size_t> OperationPipeline::SettingAreasToReadFirst(
    const DeviceCore& device, const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::size_t> rows;
  const TAreasData& areas = device.Areas();
  for (std::size_t row : device.State().TickedAreas()) {
    if (!IsSettingsArea(areas[row].Kind) || !areas[row].Readable) continue;
    for (const auto& setting : settings) {
      // Named, not a structured binding: clang 14 (the fuzz build) cannot capture those in a lambda.
      const std::string& key = setting.first;
      const auto param = std::find_if(device.Nodes().begin(), device.Nodes().end(), [&](const TNodeData& n) {
        return n.IsParameter() && (n.Key == key || n.Caption == key);
      });
      if (param != device.Nodes().end() && param->Area == areas[row].AreaType) {
        rows.push_back(row);
        break;
      }
    }
  }
  return rows;
}

bool OperationPipeline::Decide(const OperationFinding& finding, PipelineResult& result) {
  if (observer_.Decide(finding)) return true;
  result.stop = PipelineResult::Stop::kDeclined;
  result.refusal = finding;
  return false;
}

bool OperationPipeline::CheckBeforeSettingsRead(DeviceOperation operation,
                                                const std::vector<std::size_t>& read_first,
                                                PipelineResult& result) {
  std::vector<OperationFinding> findings;
  for (OperationFinding& finding : device_.FindingsBefore(operation))
    if (finding.rule == "outside-area" || finding.rule == "wide-words")
      findings.push_back(std::move(finding));
  // Fuses the read will not bring, nobody chose: reading the others first cannot make them right.
  if (operation == DeviceOperation::opWrite)
    for (const DeviceState::UnconfirmedArea& area : device_.State().UnconfirmedFuseWrites())
      if (std::find(read_first.begin(), read_first.end(), area.area) == read_first.end())
        findings.push_back(device_.UnreadFusesFinding(area));
  for (const OperationFinding& finding : findings)
    if (!Decide(finding, result)) return false;
  return true;
}

bool OperationPipeline::ReadSettingsFirst(const OperationRequest& request,
                                          const std::vector<std::size_t>& ticked, PipelineResult& result) {
  const std::vector<std::size_t> first = SettingAreasToReadFirst(device_, request.settings);
  if (first.empty()) return true;
  if (!CheckBeforeSettingsRead(request.operation, first, result)) return false;
  TickOnly(device_, first);
  device_.SelectRoutine(DeviceOperation::opRead);
  StepReport read;
  read.step = DeviceOperation::opRead;
  read.settings_first = true;
  if (!RunStep(std::move(read), result)) return false;
  TickOnly(device_, ticked);
  // The read decoded the chip's values into every parameter of those areas; the chosen ones win.
  for (const auto& [key, choice] : request.settings) device_.State().SetParamByChoiceText(key, choice);
  device_.SelectRoutine(request.operation);
  return true;
}

bool OperationPipeline::AskBeforeSending(DeviceOperation operation, std::vector<std::string>& skipped,
                                         PipelineResult& result) {
  const auto declined = [&result] {
    result.stop = PipelineResult::Stop::kDeclined;
    return false;
  };
  if (operation == DeviceOperation::opErase)
    return observer_.ConfirmErase(
               TrFormat("Erase %s? Everything the chip holds is cleared, the lock bits included.",
                        {device_.ItemCaption})) ||
           declined();
  const std::optional<SettingsWriteQuestion> question =
      operation == DeviceOperation::opWrite ? SettingsWriteQuestionOf(device_) : std::nullopt;
  if (!question) return true;
  const std::optional<std::vector<bool>> answers = observer_.ConfirmSettingsWrite(*question);
  if (!answers) {
    // The command line reports the settings it refuses to guess.
    for (const SettingsAreaToWrite& area : question->areas)
      if (area.unconfirmed && !result.refusal) result.refusal = area.unconfirmed;
    return declined();
  }
  for (std::size_t i = 0; i < question->areas.size(); ++i) {
    if (i < answers->size() && (*answers)[i]) continue;
    device_.State().SetAreaTicked(question->areas[i].area, false);
    skipped.push_back(question->areas[i].caption);
  }
  if (device_.State().TickedAreas().empty()) {
    observer_.NothingTicked(
        TrFormat("Nothing written: every area was left out (%s).", {JoinedCaptions(skipped)}));
    return declined();
  }
  return true;
}

PipelineResult OperationPipeline::Run(const OperationRequest& request) {
  PipelineResult result;
  const DeviceOperation operation = request.operation;
  KeptTicks ticks(device_);
  FindingsDuringRun during(device_, observer_);
  device_.SelectRoutine(operation);
  if (const auto nothing = NothingTickedText(operation, ticks.Ticked().size())) {
    result.nothing_ticked = *nothing;
    observer_.NothingTicked(*nothing);
    result.stop = PipelineResult::Stop::kNothingTicked;
    return result;
  }

  if (!ReadSettingsFirst(request, ticks.Ticked(), result)) return result;
  std::vector<std::string> skipped;
  if (!AskBeforeSending(operation, skipped, result)) return result;
  // The settings question has answered for the settings nobody read or chose.
  std::string read_back_ended;  // a finding the user went past leaves nothing to read back
  for (const OperationFinding& finding : device_.FindingsBefore(operation)) {
    if (finding.rule == "unread-fuses") continue;
    if (!Decide(finding, result)) return result;
    if (!finding.ends_read_back.empty()) read_back_ended = finding.ends_read_back;
  }

  StepReport main;
  main.step = operation;
  main.skipped = std::move(skipped);
  if (operation == DeviceOperation::opWrite && request.verify_after_write) main.note = read_back_ended;
  if (!RunStep(std::move(main), result)) return result;

  // A write is only done when the chip holds what was written. (A chip the write locked out of the
  // interface cannot be read back; its fuses were compared.)
  if (device_.VerifyFollows(operation, true, request.verify_after_write) && read_back_ended.empty()) {
    device_.ArmVerifyAfterWrite();
    device_.SelectRoutine(DeviceOperation::opVerify);
    StepReport verify;
    verify.step = DeviceOperation::opVerify;
    verify.follows_write = true;
    RunStep(std::move(verify), result);
  }
  return result;
}

bool OperationPipeline::RunStep(StepReport report, PipelineResult& result) {
  session_.PreparePort(device_);
  if (!device_.NeedsConnect()) device_.SetConnected(true);
  if (!device_.Connected()) session_.DetectProgrammer(device_, result.detection_answer);
  if (!device_.Connected()) {
    observer_.NotDetected(report.step, result.detection_answer);
    result.stop = PipelineResult::Stop::kNotDetected;
    return false;
  }
  report.areas = device_.State().TickedAreas();
  observer_.StepStarts(report.step, report.settings_first, report.areas);
  const auto started = std::chrono::steady_clock::now();
  report.end = session_.RunRoutine(device_, report.step, observer_);
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const bool succeeded = report.end.succeeded;
  if (succeeded && report.step == DeviceOperation::opWrite) device_.State().MarkWrittenSettingsChosen();
  // After a failure the user's changes may exist nowhere else, so only a finished transfer counts.
  if (succeeded && (report.step == DeviceOperation::opRead || report.step == DeviceOperation::opWrite))
    device_.MarkTransferredImages(report.step);
  // The family's note, or else the pipeline's own (why no read-back follows); only for a step that ended.
  if (!succeeded)
    report.note.clear();
  else if (const std::string note = device_.OperationNote(report.step); !note.empty())
    report.note = note;
  observer_.StepEnded(report);
  result.steps.push_back(std::move(report));
  if (!succeeded) result.stop = PipelineResult::Stop::kFailed;
  return succeeded;
}

}  // namespace zembrix
