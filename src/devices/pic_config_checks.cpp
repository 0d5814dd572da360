// The PIC configuration word checks.
#include "devices/pic_config_checks.h"

#include <optional>
#include <string>

#include "devices/device_core.h"
#include "devices/parameters.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// The CONFIG parameter with that key and the text of its selected choice.
struct SelectedChoice {
  std::string text;
  bool from_chip = false;  // the value a Read found on the chip: a Write keeps it rather than brings it
};
std::optional<SelectedChoice> Selected(const TNodesData& nodes, std::string_view key) {
  for (const TNodeData& node : nodes) {
    if (!node.IsParameter() || node.Key != key || node.Area != "CONFIG" || node.Selected < 0) continue;
    return SelectedChoice{nodes.at(static_cast<std::size_t>(node.Selected)).Text,
                          node.Origin == ValueOrigin::voRead};
  }
  return std::nullopt;
}

}  // namespace

std::vector<OperationFinding> PicConfigFindings(const TNodesData& nodes, bool in_circuit) {
  std::vector<OperationFinding> findings;
  // The choices are known by the start of their texts (the socket's entries say more after it).
  auto starts = [](const std::optional<SelectedChoice>& choice, std::string_view prefix) {
    return choice && choice->text.rfind(prefix, 0) == 0;
  };
  // A risky value the chip already holds (read from it, as a Write that changes other keys keeps it) is
  // no new risk: only a value the Write brings asks.
  const auto brought = [](const std::optional<SelectedChoice>& choice) {
    return choice && !choice->from_chip;
  };
  const std::optional<SelectedChoice> lvp = Selected(nodes, "LVP");
  if (starts(lvp, "Enabled") && brought(lvp)) {
    findings.push_back(FuseRiskFinding(
        "config-lvp",
        Tr("Low-voltage programming enabled makes the PGM pin (RB4 on the PIC16F628A, RB3 on the PIC16F87xA) "
           "an "
           "input that puts the chip into programming mode whenever the board drives it high, and the pin is "
           "no longer an I/O pin. This programmer uses high voltage and does not need it; a high-voltage "
           "programmer can disable it again."),
        Tr("Write the configuration anyway?")));
  }
  const std::optional<SelectedChoice> oscillator = Selected(nodes, "FOSC");
  const std::optional<SelectedChoice> mclre = Selected(nodes, "MCLRE");
  if (in_circuit && starts(mclre, "Digital input") && starts(oscillator, "INTOSC") &&
      (brought(mclre) || brought(oscillator))) {
    findings.push_back(FuseRiskFinding(
        "config-mclre-intosc",
        Tr("RA5/MCLR as a digital input together with the internal oscillator lets the chip run its program "
           "as "
           "soon as it has power, before the adapter raises MCLR to the programming voltage. An adapter that "
           "does not switch the chip's supply then cannot bring it into programming mode again; only a "
           "programmer that applies the programming voltage before the supply can."),
        Tr("Write the configuration anyway?")));
  }
  return findings;
}

std::vector<OperationFinding> PicIdFindings(const TNodesData& nodes) {
  const std::optional<std::int32_t> param = FindParam(nodes, "ID");
  if (!param) return {};
  const std::vector<std::int32_t> choices = ChoicesOf(nodes, *param);
  if (choices.empty()) return {};
  const std::string& text = nodes[static_cast<std::size_t>(choices.front())].Text;
  if (ParseHexDigits(text, 4)) return {};
  OperationFinding finding;
  finding.kind = FindingKind::kRefuse;
  finding.rule = "id-text";
  finding.text = TrFormat("'%s' is not a valid ID: use 1 to 4 hex digits", {text});
  return {finding};
}

void AddPicFindings(std::vector<OperationFinding>& findings, const DeviceCore& core,
                    DeviceOperation operation, bool in_circuit) {
  const std::vector<std::size_t> ticked = core.State().TickedAreas();
  auto ticked_kind = [&](AreaKind kind) {
    for (std::size_t row : ticked)
      if (core.Areas()[row].Kind == kind) return true;
    return false;
  };
  auto add = [&](std::vector<OperationFinding> more) {
    for (OperationFinding& finding : more) findings.push_back(std::move(finding));
  };
  if ((operation == DeviceOperation::opWrite || operation == DeviceOperation::opVerify) &&
      ticked_kind(AreaKind::akId))
    add(PicIdFindings(core.Nodes()));
  if (operation == DeviceOperation::opWrite && ticked_kind(AreaKind::akConfig))
    add(PicConfigFindings(core.Nodes(), in_circuit));
}

}  // namespace zembrix
