// The PIC configuration word checks.
#include "devices/pic_config_checks.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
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

// --- The rules of the generated parts, keyed by gputils' setting and choice names.

// The choices of the internal oscillator, by part: INTRCIO/INTRCCLK (PIC12F629/675), INTOSC (PIC16F1xxx),
// INTIO67/INTIO7 (PIC18FxxK22), IRC/IRCCLKOUT (PIC18F1xK22, 1xK50), INTOSCIO/INTOSCCLKO (PIC18FxxK50).
constexpr std::string_view kInternalOscillators[] = {"INTRCIO",   "INTRCCLK",   "INTOSC",  "INTOSCIO",
                                                     "INTOSCCLK", "INTOSCCLKO", "INTIO67", "INTIO7",
                                                     "IRC",       "IRCCLKOUT"};
// MCLR as an input pin.
constexpr std::string_view kMclrOff[] = {"OFF", "INTMCLR"};
// MCLR as an input pin that also ends low-voltage entry (the PIC18FxxK22 take the key only with MCLRE 1).
constexpr std::string_view kMclrOffEndsLowVoltage[] = {"INTMCLR"};
// The settings that protect program memory, data EEPROM or the boot block from being read.
constexpr std::string_view kCodeProtection[] = {"CP",  "CPD", "CPB", "CP0", "CP1", "CP2",
                                                "CP3", "CP4", "CP5", "CP6", "CP7"};

template <std::size_t N>
bool OneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// A parameter's selected choice by its gputils name, and whether the Write brings it.
struct NamedChoice {
  std::string_view name;
  std::string_view first;  // the name of its first choice (the erased one)
  bool brought = false;    // neither read from the chip nor kept from it, and in an area being written
};
std::optional<NamedChoice> Named(const TNodesData& nodes, std::string_view key,
                                 const std::set<std::string>* written_areas) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TNodeData& node = nodes[i];
    if (!node.IsParameter() || node.Key != key || node.Selected < 0) continue;
    const std::vector<std::int32_t> choices = ChoicesOf(nodes, static_cast<std::int32_t>(i));
    if (choices.empty()) return std::nullopt;
    const bool written = written_areas == nullptr || written_areas->contains(node.Area);
    return NamedChoice{ChoiceName(nodes.at(static_cast<std::size_t>(node.Selected)).Text),
                       ChoiceName(nodes.at(static_cast<std::size_t>(choices.front())).Text),
                       written && node.Origin != ValueOrigin::voRead};
  }
  return std::nullopt;
}

void AddGeneratedFindings(std::vector<OperationFinding>& findings, const TNodesData& nodes, bool in_circuit,
                          const std::set<std::string>* written_areas) {
  const auto named = [&](std::string_view key) { return Named(nodes, key, written_areas); };
  const std::optional<NamedChoice> lvp = named("LVP");
  // Parts that come with low-voltage programming on are programmed through it; turning it off leaves
  // only high voltage.
  if (lvp && lvp->first == "ON" && lvp->name == "OFF" && lvp->brought) {
    findings.push_back(FuseRiskFinding(
        "config-lvp-off",
        Tr("Low-voltage programming off: from then on only a programming voltage on MCLR (about 9 V) puts "
           "the chip into programming mode. This adapter enters programming mode with the low-voltage key "
           "and no high voltage, so it cannot reach the chip again; a programmer that makes the programming "
           "voltage can turn it back on."),
        Tr("Write the configuration anyway?")));
  }
  std::vector<std::string> protecting;
  for (const std::string_view key : kCodeProtection) {
    const std::optional<NamedChoice> cp = named(key);
    if (cp && cp->name == "ON" && cp->brought) protecting.emplace_back(key);
  }
  if (!protecting.empty()) {
    std::string keys;
    for (const std::string& key : protecting) keys += (keys.empty() ? "" : ", ") + key;
    OperationFinding protection = FuseRiskFinding(
        "config-code-protect",
        TrFormat("Code protection on (%s): the protected memory then reads back as 0, so it can no longer "
                 "be read or verified, and only a bulk erase of the whole chip turns the protection off "
                 "again.",
                 {keys}),
        Tr("Write the configuration anyway?"));
    protection.ends_read_back = TrFormat(
        "Code protection is on now (%s): the chip gives the protected memory back as 0, so the Write "
        "was not read back.",
        {keys});
    findings.push_back(std::move(protection));
  }
  const std::optional<NamedChoice> mclre = named("MCLRE");
  const std::optional<NamedChoice> oscillator = named("FOSC");
  if (in_circuit && mclre && oscillator && OneOf(mclre->name, kMclrOff) &&
      OneOf(oscillator->name, kInternalOscillators) && (mclre->brought || oscillator->brought)) {
    // Low-voltage entry still reaches a chip whose MCLR pin is an input, where the part keeps it.
    const bool needs_high_voltage = !lvp || lvp->name == "OFF" || OneOf(mclre->name, kMclrOffEndsLowVoltage);
    if (needs_high_voltage)
      findings.push_back(FuseRiskFinding(
          "config-mclre-intosc",
          Tr("MCLR as an input pin together with the internal oscillator lets the chip run its program as "
             "soon as it has power, before the adapter raises MCLR to the programming voltage, and no "
             "low-voltage entry is left. An adapter that does not switch the chip's supply then cannot "
             "bring it into programming mode again; only a programmer that applies the programming voltage "
             "before the supply can."),
          Tr("Write the configuration anyway?")));
  }
}

}  // namespace

std::vector<OperationFinding> PicConfigFindings(const TNodesData& nodes, bool in_circuit,
                                                const std::set<std::string>* written_areas) {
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
  AddGeneratedFindings(findings, nodes, in_circuit, written_areas);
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
  // The configuration areas being written: CONFIG, or CONFIG1, CONFIG2 ... of the parts with several words.
  std::set<std::string> written;
  for (std::size_t row : ticked) {
    const TAreaData& area = core.Areas()[row];
    if (area.Kind == AreaKind::akConfig || area.AreaType.rfind("CONFIG", 0) == 0)
      written.insert(area.AreaType);
  }
  if (operation == DeviceOperation::opWrite && !written.empty())
    add(PicConfigFindings(core.Nodes(), in_circuit, &written));
}

}  // namespace zembrix
