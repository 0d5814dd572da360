// Parameter tree rules: selection, lookup, decoding and encoding of an area's configuration bits.
#include "devices/parameters.h"

#include <utility>

#include "devices/patterns.h"
#include "text/translate.h"

namespace zembrix {
namespace {

bool Valid(const TNodesData& nodes, std::int32_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < nodes.size();
}

const std::string& PatternOf(const TNodeData& choice, PatternField field) {
  return field == PatternField::kPattern1 ? choice.Pattern1 : choice.Pattern2;
}

// What a Read that could not decode a parameter leaves: a value read before is stale now; a value the
// user chose stays chosen (it is what he means to write).
void MarkParamNotRead(TNodeData& param) {
  if (param.Origin != ValueOrigin::voChosen) param.Origin = ValueOrigin::voNotRead;
}

}  // namespace

void SelectChoice(TNodesData& nodes, std::int32_t parameter, std::int32_t choice) {
  if (!Valid(nodes, parameter) || !Valid(nodes, choice)) return;
  TNodeData& p = nodes[static_cast<std::size_t>(parameter)];
  const TNodeData& c = nodes[static_cast<std::size_t>(choice)];
  p.Text = p.Caption + ": " + c.Text;
  p.ImageIndex = c.ImageIndex;
  p.Selected = choice;
}

void ChooseChoice(TNodesData& nodes, std::int32_t parameter, std::int32_t choice) {
  if (!Valid(nodes, parameter) || !Valid(nodes, choice)) return;
  SelectChoice(nodes, parameter, choice);
  nodes[static_cast<std::size_t>(parameter)].Origin = ValueOrigin::voChosen;
}

void EditChoiceText(TNodesData& nodes, std::int32_t choice, std::string text) {
  if (!Valid(nodes, choice)) return;
  TNodeData& node = nodes[static_cast<std::size_t>(choice)];
  if (node.IsParameter()) return;
  node.Text = std::move(text);
  if (nodes[static_cast<std::size_t>(node.Parent)].Selected == choice)
    ChooseChoice(nodes, node.Parent, choice);
}

void ClickNode(TNodesData& nodes, std::int32_t node) {
  if (!Valid(nodes, node)) return;
  const TNodeData& n = nodes[static_cast<std::size_t>(node)];
  if (!n.IsParameter()) ChooseChoice(nodes, n.Parent, node);
}

bool IsTextParameter(const TNodesData& nodes, std::int32_t parameter) {
  if (!Valid(nodes, parameter) || !nodes[static_cast<std::size_t>(parameter)].IsParameter()) return false;
  const std::vector<std::int32_t> choices = ChoicesOf(nodes, parameter);
  if (choices.size() != 1) return false;
  const TNodeData& choice = nodes[static_cast<std::size_t>(choices.front())];
  return choice.Pattern1.empty() && choice.Pattern2.empty();
}

std::optional<std::int32_t> FindParam(const TNodesData& nodes, std::string_view key) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Key == key) return static_cast<std::int32_t>(i);
  return std::nullopt;
}

std::vector<std::int32_t> ChoicesOf(const TNodesData& nodes, std::int32_t parameter) {
  std::vector<std::int32_t> choices;
  for (auto i = static_cast<std::size_t>(parameter) + 1; i < nodes.size() && nodes[i].Parent == parameter;
       ++i)
    choices.push_back(static_cast<std::int32_t>(i));
  return choices;
}

void DecodeParams(TNodesData& nodes, std::string_view area_type, std::uint16_t value, PatternField field) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Area != area_type) continue;
    const auto param = static_cast<std::int32_t>(i);
    const auto choices = ChoicesOf(nodes, param);
    if (choices.empty()) {
      // The scan ends here: what follows was not decoded.
      for (std::size_t j = i + 1; j < nodes.size(); ++j)
        if (nodes[j].IsParameter() && nodes[j].Area == area_type) MarkParamNotRead(nodes[j]);
      return;
    }
    bool matched = false;
    for (std::int32_t c : choices)
      if (PatternMatches(value, PatternOf(nodes[static_cast<std::size_t>(c)], field))) {
        SelectChoice(nodes, param, c);
        matched = true;
      }
    if (matched) {
      nodes[i].Origin = ValueOrigin::voRead;
    } else {
      MarkParamNotRead(nodes[i]);
    }
  }
}

void MarkNotRead(TNodesData& nodes, std::string_view area_type) {
  for (TNodeData& node : nodes)
    if (node.IsParameter() && node.Area == area_type) MarkParamNotRead(node);
}

void MarkRead(TNodesData& nodes, std::int32_t parameter) {
  if (Valid(nodes, parameter) && nodes[static_cast<std::size_t>(parameter)].IsParameter())
    nodes[static_cast<std::size_t>(parameter)].Origin = ValueOrigin::voRead;
}

bool IsConfirmed(const TNodeData& parameter) {
  return parameter.Origin == ValueOrigin::voRead || parameter.Origin == ValueOrigin::voChosen;
}

std::vector<std::int32_t> UnconfirmedParams(const TNodesData& nodes, std::string_view area_type) {
  std::vector<std::int32_t> unconfirmed;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Area != area_type) continue;
    const auto param = static_cast<std::int32_t>(i);
    const std::size_t choices = ChoicesOf(nodes, param).size();
    if (choices == 0) break;  // the encoding stops here too
    if (choices > 1 && !IsConfirmed(nodes[i])) unconfirmed.push_back(param);
  }
  return unconfirmed;
}

bool IsFuseAreaType(std::string_view area_type) {
  switch (AreaKindOf(area_type)) {
    case AreaKind::akFuses:
    case AreaKind::akLowFuse:
    case AreaKind::akHighFuse:
    case AreaKind::akExtFuse:
      return true;
    default:
      return false;
  }
}

std::string ParameterLine(const TNodeData& parameter) {
  if (parameter.Selected < 0 || IsConfirmed(parameter)) return parameter.Text;
  return parameter.Text + " " + Tr(kNotReadMark);
}

std::uint16_t EncodeParams(const TNodesData& nodes, std::string_view area_type, PatternField field,
                           std::uint16_t start) {
  std::uint16_t value = start;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Area != area_type) continue;
    if (ChoicesOf(nodes, static_cast<std::int32_t>(i)).empty()) return value;
    const std::int32_t selected = nodes[i].Selected;
    if (Valid(nodes, selected))
      value = PatternApply(value, PatternOf(nodes[static_cast<std::size_t>(selected)], field));
  }
  return value;
}

std::string_view ChoiceName(std::string_view text) {
  const std::size_t dash = text.find(" - ");
  return dash == std::string_view::npos ? text : text.substr(0, dash);
}

std::uint16_t EncodingBase(const TAreasData& areas, std::string_view area_type) {
  for (const TAreaData& area : areas)
    if (area.AreaType == area_type) return area.Width >= 0 && area.Width <= 16 ? WidthMask(area.Width) : 0;
  return 0;
}

ValueAndMask BuildValueAndMask(const TNodesData& nodes, std::string_view area_type) {
  ValueAndMask result;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TNodeData& node = nodes[i];
    if (!node.IsParameter() || node.Area != area_type) continue;
    if (ChoicesOf(nodes, static_cast<std::int32_t>(i)).empty() || node.Selected < 0) break;
    const std::string& pattern = nodes.at(static_cast<std::size_t>(node.Selected)).Pattern1;
    result.value = PatternApply(result.value, pattern);
    result.mask = PatternMask(result.mask, pattern);
  }
  return result;
}

const char* ValueOriginText(ValueOrigin origin) {
  switch (origin) {
    case ValueOrigin::voCatalogue:
      return Tr("The catalogue's first choice: not read from the chip");
    case ValueOrigin::voRead:
      return Tr("Read from the chip");
    case ValueOrigin::voChosen:
      return Tr("Chosen by you");
    case ValueOrigin::voNotRead:
      return Tr("Not read: the chip did not give this value, the choice shown is not the chip's");
  }
  return "";
}

}  // namespace zembrix
