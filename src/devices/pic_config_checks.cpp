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

// The text of the selected choice of the CONFIG parameter with that key; none without such a parameter.
std::optional<std::string> Selected(const TNodesData& nodes, std::string_view key) {
  for (const TNodeData& node : nodes) {
    if (!node.IsParameter() || node.Key != key || node.Area != "CONFIG" || node.Selected < 0) continue;
    return nodes.at(static_cast<std::size_t>(node.Selected)).Text;
  }
  return std::nullopt;
}

}  // namespace

std::vector<OperationFinding> PicConfigFindings(const TNodesData& nodes, bool in_circuit) {
  std::vector<OperationFinding> findings;
  // The choices are known by the start of their texts (the socket's entries say more after it).
  auto starts = [](const std::optional<std::string>& text, std::string_view prefix) {
    return text && text->rfind(prefix, 0) == 0;
  };
  if (starts(Selected(nodes, "LVP"), "Enabled")) {
    findings.push_back(FuseRiskFinding(
        "config-lvp",
        Tr("Low-voltage programming enabled makes the PGM pin (RB4 on the PIC16F628A, RB3 on the PIC16F87xA) "
           "an "
           "input that puts the chip into programming mode whenever the board drives it high, and the pin is "
           "no longer an I/O pin. This programmer uses high voltage and does not need it; a high-voltage "
           "programmer can disable it again."),
        Tr("Write the configuration anyway?")));
  }
  const std::optional<std::string> oscillator = Selected(nodes, "FOSC");
  if (in_circuit && starts(Selected(nodes, "MCLRE"), "Digital input") && starts(oscillator, "INTOSC")) {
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
  const std::vector<std::size_t> ticked = core.TickedAreas();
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
