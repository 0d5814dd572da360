// The device frame's side of one operation: the window's session (the detection window, the progress
// window with its Abort and time-out, a Read's bytes as one undoable step) and its observer (the questions
// as message boxes, the result line into the device log, the boxes and listings after a step). The order
// of the steps is the core pipeline's; this only shows.
#pragma once

#include <QString>

#include "devices/operation_pipeline.h"

namespace zembrix {

class TfrmDevice;

// The setting that remembers "Do not ask again" for one question.
QString DoNotAskKey(const std::string& question);

class FrameOperation : public OperationSession, public PipelineObserver {
 public:
  explicit FrameOperation(TfrmDevice& frame) : frame_(frame) {}

  // OperationSession
  void PreparePort(DeviceCore& device) override;
  void DetectProgrammer(DeviceCore& device, std::string& answer) override;
  StepEnd RunRoutine(DeviceCore& device, DeviceOperation step, PipelineObserver& observer) override;

  // PipelineObserver
  bool Decide(const OperationFinding& finding) override;
  bool ConfirmErase(const std::string& question) override;
  std::optional<std::vector<bool>> ConfirmSettingsWrite(const SettingsWriteQuestion& question) override;
  void NothingTicked(const std::string& text) override;
  void NotDetected(DeviceOperation step, const std::string& answer) override;
  void StepEnded(const StepReport& report) override;

 private:
  bool AskedNotAgain(const std::string& key) const;
  void DoNotAskAgain(const std::string& key);

  TfrmDevice& frame_;
};

}  // namespace zembrix
