// One device operation from its first check to its last step, the same for the window and the command
// line: the checks and questions before anything is sent, the read of the settings a Write changes, the
// detection of the programmer, the run on the transport thread, the verify after a write, and what the
// images and settings are afterwards (saved, read from the chip, chosen). The front ends only show: the
// pipeline asks and reports through a PipelineObserver, and the front end's OperationSession runs the
// thread (the window behind its modal windows, the command line waiting in place).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_core.h"
#include "devices/settings_write_question.h"

namespace zembrix {

// How one step's run on the transport thread ended.
struct StepEnd {
  bool succeeded = false;    // the routine came to its end without an error
  std::string failure;       // the error that ended it, for the result line
  std::string thread_error;  // what escaped the routine, for the window's "Thread exception" box
  bool aborted = false;      // the user's own Abort
  bool timed_out = false;    // nothing came from the programmer for the port's time-out
};

// One step of an operation as it ended: the operation itself, the read of settings before a Write, or the
// verify after it.
struct StepReport {
  DeviceOperation step = DeviceOperation::opRead;
  bool settings_first = false;  // the read of the settings areas a Write changes
  bool follows_write = false;   // the verify after a write
  StepEnd end;
  double seconds = 0;                // the run alone, without the questions and boxes around it
  std::vector<std::size_t> areas;    // the areas it acted on
  std::vector<std::string> skipped;  // captions of the settings areas the user left out of a Write
  std::string note;                  // what the user should know after it succeeded (OperationNote)
};

class PipelineObserver {
 public:
  virtual ~PipelineObserver() = default;
  // A finding of the checks (before the operation, or met by the routine on the chip); true goes on.
  virtual bool Decide(const OperationFinding& finding) = 0;
  // Erase's question before the chip is cleared; true goes on.
  virtual bool ConfirmErase(const std::string& question) = 0;
  // Write's one question about the settings areas it would program: for each listed area whether to write
  // it (false skips that area only); nullopt cancels the Write.
  virtual std::optional<std::vector<bool>> ConfirmSettingsWrite(const SettingsWriteQuestion& question) = 0;
  // The operation did not start: no area ticked (the text says so).
  virtual void NothingTicked(const std::string& text) { (void)text; }
  // The programmer was not detected; answer is what the last attempt brought.
  virtual void NotDetected(DeviceOperation step, const std::string& answer) {
    (void)step;
    (void)answer;
  }
  // A step is about to run on the transport thread over these areas.
  virtual void StepStarts(DeviceOperation step, bool settings_first, const std::vector<std::size_t>& areas) {
    (void)step;
    (void)settings_first;
    (void)areas;
  }
  // The progress of the running step (the session forwards it); a transfer starts the next area's.
  virtual void TransferStarts() {}
  virtual void Progress(int percent) { (void)percent; }
  // A step ended; what it did is in the images, the settings and the device's listing.
  virtual void StepEnded(const StepReport& report) { (void)report; }
};

// The thread, the detection and the waiting of a step: the window shows its detection and progress
// windows (the user may abort), the command line waits in place with a bounded detection.
class OperationSession {
 public:
  virtual ~OperationSession() = default;
  // Before a step is detected and run: the port is made ready (the window attaches the simulator behind
  // the port "sim").
  virtual void PreparePort(DeviceCore& device) { (void)device; }
  // Detects the programmer; device.Connected() tells whether it was found. answer: what the last attempt
  // brought, for the message.
  virtual void DetectProgrammer(DeviceCore& device, std::string& answer) = 0;
  // Runs the selected routine on the transport thread until it ends, the progress going to observer.
  virtual StepEnd RunRoutine(DeviceCore& device, DeviceOperation step, PipelineObserver& observer) = 0;
};

struct OperationRequest {
  DeviceOperation operation = DeviceOperation::opRead;
  // A Write is read back unless the user said otherwise (and the chip can still be read).
  bool verify_after_write = true;
  // The command line's --set choices: a settings area they change that the chip can give back is read
  // first, so that the keys nobody set keep the chip's values, and the choices are applied over it.
  std::vector<std::pair<std::string, std::string>> settings;
};

struct PipelineResult {
  enum class Stop {
    kDone,           // every step ran to its end
    kNothingTicked,  // no area to act on
    kDeclined,       // a question was answered No, or a finding was not let through
    kNotDetected,    // the programmer was not found
    kFailed,         // a step failed (the last report says how)
  };
  Stop stop = Stop::kDone;
  // The finding that was not let through, when one stopped the operation before anything was sent.
  std::optional<OperationFinding> refusal;
  std::string detection_answer;  // kNotDetected: what the last attempt brought
  std::string nothing_ticked;    // kNothingTicked: the text that says so
  std::vector<StepReport> steps;
  // The report of the operation's own step (not the settings read, not the verify), if it ran.
  const StepReport* Main() const;
  // The verify after the write, if it ran.
  const StepReport* VerifyAfterWrite() const;
};

// The window's result line of a step: "Wrote FLASH 402 bytes, LOCK in 0.5 s; skipped FUSES", "Read failed
// after 0.3 s: ...".
std::string StepResultLine(const DeviceCore& device, const StepReport& report);

class OperationPipeline {
 public:
  OperationPipeline(DeviceCore& device, OperationSession& session, PipelineObserver& observer)
      : device_(device), session_(session), observer_(observer) {}

  // Runs the operation to its end or to the first step that stops it. The area ticks are as before
  // afterwards, whatever the user skipped.
  PipelineResult Run(const OperationRequest& request);

  // The ticked lock, fuse and configuration areas that one of settings changes and that the chip can give
  // back: a Write or Verify reads them first.
  static std::vector<std::size_t> SettingAreasToReadFirst(
      const DeviceCore& device, const std::vector<std::pair<std::string, std::string>>& settings);

 private:
  // The command line's --set on settings the chip can give back: those areas are read first; false: stopped.
  bool ReadSettingsFirst(const OperationRequest& request, const std::vector<std::size_t>& ticked,
                         PipelineResult& result);
  // Erase's question, or Write's about its settings areas (unticking those answered No into skipped);
  // false: stopped.
  bool AskBeforeSending(DeviceOperation operation, std::vector<std::string>& skipped, PipelineResult& result);
  // Detects and runs the selected routine as one step; false when it did not come to its end.
  bool RunStep(StepReport report, PipelineResult& result);
  // The checks that refuse whatever the chip holds, before the settings are read; false: stopped.
  bool CheckBeforeSettingsRead(DeviceOperation operation, const std::vector<std::size_t>& read_first,
                               PipelineResult& result);
  bool Decide(const OperationFinding& finding, PipelineResult& result);

  DeviceCore& device_;
  OperationSession& session_;
  PipelineObserver& observer_;
};

}  // namespace zembrix
