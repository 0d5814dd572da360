// One operation through the pipeline as a front end drives it, against the simulated programmer board:
// Write's one question about the settings areas, and what an area answered No does (skipped alone, the
// chip keeps it, the result names it), what Cancel does (nothing sent).
#include <gtest/gtest.h>

#include "devices/operation_runner.h"
#include "sim/chips/device_simulator.h"

namespace zembrix {
namespace {

// Answers the settings question from a script and keeps what it was asked and told.
class ScriptedObserver : public PipelineObserver {
 public:
  explicit ScriptedObserver(std::optional<std::vector<bool>> answer) : answer_(std::move(answer)) {}
  bool Decide(const OperationFinding& finding) override {
    findings.push_back(finding.rule);
    return false;
  }
  bool ConfirmErase(const std::string&) override { return true; }
  std::optional<std::vector<bool>> ConfirmSettingsWrite(const SettingsWriteQuestion& question) override {
    questions.push_back(question);
    return answer_;
  }
  void StepEnded(const StepReport& report) override { reports.push_back(report); }
  void NothingTicked(const std::string& text) override { told = text; }

  std::vector<std::string> findings;
  std::vector<SettingsWriteQuestion> questions;
  std::vector<StepReport> reports;
  std::string told;

 private:
  std::optional<std::vector<bool>> answer_;
};

struct PipelineRig {
  LoadedCatalogue loaded = LoadDeviceCatalogue({ZEMBRIX_CATALOGUE_DIR});
  DeviceSimulator simulator;
  DeviceRun run{loaded, "ATmega8", "sim", [this](const DeviceDescription& device, TComm& comm) {
                  simulator = MakeDeviceSimulator(device);
                  comm.SetSimulatedPeer(simulator.Peer());
                }};

  PipelineRig() {
    run.SelectAreas({"FLASH", "LOCK", "FUSES"});
    run.Code().SetByte(0, 0x12);
  }
  // Every setting of the area as the user chose it (the board cannot give the ATmega8's fuses back).
  void ChooseSettingsOf(const std::string& area) {
    DeviceCore& device = run.Device();
    for (const TNodeData& node : std::vector<TNodeData>(device.Nodes())) {
      if (!node.IsParameter() || node.Area != area || node.Selected < 0) continue;
      ASSERT_TRUE(device.State().SetParamByChoiceText(node.Key, device.Nodes()[node.Selected].Text));
    }
  }
  PipelineResult Write(ScriptedObserver& observer) {
    OperationRequest request;
    request.operation = DeviceOperation::opWrite;
    return run.Run(request, observer, 5, 1);
  }
  ProgrammerBoard& Board() { return *simulator.board; }
};

TEST(OperationPipeline, WriteAsksOnceForAllSettingsAreasAndSkipsOnlyTheAreasAnsweredNo) {
  const struct {
    const char* name;
    std::optional<std::vector<bool>> answer;  // LOCK, FUSES
    PipelineResult::Stop stop;
    bool lock_written, fuses_written;
    std::vector<std::string> skipped;
  } cases[] = {
      {"both", std::vector<bool>{true, true}, PipelineResult::Stop::kDone, true, true, {}},
      {"No for LOCK", std::vector<bool>{false, true}, PipelineResult::Stop::kDone, false, true, {"LOCK"}},
      {"No for FUSES", std::vector<bool>{true, false}, PipelineResult::Stop::kDone, true, false, {"FUSES"}},
      {"Cancel", std::nullopt, PipelineResult::Stop::kDeclined, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRig rig;
    rig.ChooseSettingsOf("LOCKBITS");
    rig.ChooseSettingsOf("FUSES");
    ScriptedObserver observer(c.answer);
    const PipelineResult result = rig.Write(observer);
    ASSERT_EQ(observer.questions.size(), 1u);
    const SettingsWriteQuestion& question = observer.questions[0];
    ASSERT_EQ(question.areas.size(), 2u);
    EXPECT_EQ(question.areas[0].caption, "LOCK");
    EXPECT_EQ(question.areas[1].caption, "FUSES");
    EXPECT_FALSE(question.AnyUnconfirmed());
    EXPECT_EQ(AnswerWithoutAsking(question), std::vector<bool>(2, true));  // the command line writes both
    // Each area's settings are named in the one question.
    EXPECT_NE(question.text.find("The lock bits (LOCK):\n    Lock mode: "), std::string::npos)
        << question.text;
    EXPECT_NE(question.text.find("The fuse bits (FUSES):\n    "), std::string::npos) << question.text;

    EXPECT_EQ(result.stop, c.stop);
    EXPECT_EQ(rig.Board().FuseLockValue(0).has_value(), c.lock_written);
    EXPECT_EQ(rig.Board().FuseLockValue(1).has_value(), c.fuses_written);
    // The ticks are the user's again, whatever was left out.
    EXPECT_EQ(rig.run.Device().State().TickedAreas(), (std::vector<std::size_t>{0, 2, 3}));
    if (!c.answer) {
      EXPECT_TRUE(result.steps.empty());  // nothing was sent
      continue;
    }
    ASSERT_NE(result.Main(), nullptr);
    EXPECT_EQ(result.Main()->skipped, c.skipped);
    const std::string line = StepResultLine(rig.run.Device(), *result.Main());
    EXPECT_EQ(line.rfind("Wrote FLASH", 0), 0u) << line;
    const std::string skipped = c.skipped.empty() ? "" : "; skipped " + c.skipped[0];
    EXPECT_EQ(line.substr(line.find(" s") + 2), skipped) << line;
    // The verify after the write reads back what was written, not what was left out.
    ASSERT_NE(result.VerifyAfterWrite(), nullptr);
    EXPECT_EQ(result.VerifyAfterWrite()->areas, result.Main()->areas);
    EXPECT_EQ(result.VerifyAfterWrite()->end.succeeded, true);
  }
}

// Left out, every area of a Write of settings alone: nothing is sent, and the user is told why.
TEST(OperationPipeline, AWriteWithEveryAreaLeftOutSendsNothing) {
  PipelineRig rig;
  rig.run.SelectAreas({"LOCK", "FUSES"});
  rig.ChooseSettingsOf("LOCKBITS");
  rig.ChooseSettingsOf("FUSES");
  ScriptedObserver observer(std::vector<bool>{false, false});
  const PipelineResult result = rig.Write(observer);
  EXPECT_EQ(result.stop, PipelineResult::Stop::kDeclined);
  EXPECT_TRUE(result.steps.empty());
  EXPECT_EQ(observer.told, "Nothing written: every area was left out (LOCK, FUSES).");
  EXPECT_EQ(rig.Board().FuseLockValue(0), std::nullopt);
  EXPECT_EQ(rig.Board().FuseLockValue(1), std::nullopt);
}

// Settings nobody read or chose are in the same question, with the warning that lists them, and are
// written only when the user answers Yes for their area; the command line's answer refuses them.
TEST(OperationPipeline, UnconfirmedSettingsAreAskedInTheSameQuestion) {
  PipelineRig rig;
  rig.ChooseSettingsOf("LOCKBITS");
  ScriptedObserver observer(std::nullopt);
  const PipelineResult result = rig.Write(observer);
  ASSERT_EQ(observer.questions.size(), 1u);
  const SettingsWriteQuestion& question = observer.questions[0];
  ASSERT_EQ(question.areas.size(), 2u);
  EXPECT_FALSE(question.areas[0].unconfirmed.has_value());
  ASSERT_TRUE(question.areas[1].unconfirmed.has_value());
  EXPECT_EQ(AnswerWithoutAsking(question), std::nullopt);  // the command line refuses the Write
  EXPECT_NE(question.text.find("ATmega8 cannot read these settings back from the chip"), std::string::npos)
      << question.text;
  // No finding of its own is asked about afterwards, and a refusal names it for the command line.
  EXPECT_TRUE(observer.findings.empty());
  EXPECT_EQ(result.stop, PipelineResult::Stop::kDeclined);
  ASSERT_TRUE(result.refusal.has_value());
  EXPECT_EQ(result.refusal->rule, "unread-fuses");
  EXPECT_FALSE(rig.Board().FuseLockValue(0).has_value());
}

}  // namespace
}  // namespace zembrix
