// The device as a document: areas, ticks, parameters with their origins, signatures, the user's history.
#include "devices/device_state.h"

#include <algorithm>

namespace zembrix {

void DeviceState::Load(DeviceDescription description) {
  areas_ = std::move(description.Areas);
  nodes_ = std::move(description.Nodes);
  signature_ = std::move(description.Signature);
  ticked_.assign(areas_.size(), false);
  undo_.clear();
  redo_.clear();
  SetChipSignature({});
  Notify({DeviceChangeKind::kDescription, {}});
}

void DeviceState::ChangeArea(std::size_t i, const std::function<void(TAreaData&)>& edit) {
  if (i < areas_.size()) edit(areas_[i]);
}

void DeviceState::SelectChoice(std::int32_t parameter, std::int32_t choice) {
  Edit(Source::kChip, [&](TNodesData& nodes) { zembrix::SelectChoice(nodes, parameter, choice); });
}

void DeviceState::DecodeParams(std::string_view area_type, std::uint16_t value, PatternField field) {
  Edit(Source::kChip, [&](TNodesData& nodes) { zembrix::DecodeParams(nodes, area_type, value, field); });
}

void DeviceState::MarkNotRead(std::string_view area_type) {
  Edit(Source::kChip, [&](TNodesData& nodes) { zembrix::MarkNotRead(nodes, area_type); });
}

void DeviceState::ShowChipText(std::int32_t parameter, const std::string& text) {
  Edit(Source::kChip, [&](TNodesData& nodes) {
    const std::vector<std::int32_t> choices = ChoicesOf(nodes, parameter);
    if (choices.empty()) return;
    nodes[static_cast<std::size_t>(choices.front())].Text = text;
    zembrix::SelectChoice(nodes, parameter, choices.front());
    MarkRead(nodes, parameter);
  });
}

void DeviceState::ChangeNodes(const std::function<void(TNodesData&)>& edit) {
  Edit(Source::kChip, edit);
}

void DeviceState::MarkWrittenSettingsChosen() {
  Edit(Source::kChip, [&](TNodesData& nodes) {
    for (std::size_t row : TickedAreas()) {
      const AreaKind kind = areas_[row].Kind;
      if (kind == AreaKind::akCode || kind == AreaKind::akEeprom || kind == AreaKind::akId) continue;
      for (TNodeData& node : nodes)
        if (node.IsParameter() && node.Area == areas_[row].AreaType && node.Selected >= 0)
          node.Origin = ValueOrigin::voChosen;
    }
  });
}

bool DeviceState::ChooseNode(std::int32_t node) {
  return Edit(Source::kUser, [&](TNodesData& nodes) { ClickNode(nodes, node); });
}

bool DeviceState::EditChoiceText(std::int32_t choice, std::string text) {
  return Edit(Source::kUser,
              [&](TNodesData& nodes) { zembrix::EditChoiceText(nodes, choice, std::move(text)); });
}

bool DeviceState::SetParamByChoiceText(std::string_view key_or_caption, std::string_view choice) {
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const TNodeData& node = nodes_[i];
    if (!node.IsParameter() || (node.Key != key_or_caption && node.Caption != key_or_caption)) continue;
    const auto param = static_cast<std::int32_t>(i);
    const auto choices = ChoicesOf(nodes_, param);
    if (IsTextParameter(nodes_, param)) {
      // The text is the value (the ID to write): it goes into the first choice, as an edit in place
      // does, and that choice becomes the value.
      Edit(Source::kUser, [&](TNodesData& nodes) {
        ChooseChoice(nodes, param, choices.front());
        zembrix::EditChoiceText(nodes, choices.front(), std::string(choice));
      });
      return true;
    }
    std::optional<std::int32_t> chosen;
    for (std::int32_t c : choices)
      if (!chosen && nodes_[static_cast<std::size_t>(c)].Text == choice) chosen = c;
    // A generated choice is also named by gputils' name alone (--set LVP=OFF).
    for (std::int32_t c : choices)
      if (!chosen && ChoiceName(nodes_[static_cast<std::size_t>(c)].Text) == choice) chosen = c;
    // A choice may also be named by its number, 1 for the first.
    if (!chosen && !choice.empty() && choice.find_first_not_of("0123456789") == std::string_view::npos) {
      const std::size_t k = std::stoul(std::string(choice));
      if (k >= 1 && k <= choices.size()) chosen = choices[k - 1];
    }
    if (!chosen) return false;
    Edit(Source::kUser, [&](TNodesData& nodes) { ChooseChoice(nodes, param, *chosen); });
    return true;
  }
  return false;
}

bool DeviceState::Undo() {
  return Replay(undo_, redo_, &Step::before);
}

bool DeviceState::Redo() {
  return Replay(redo_, undo_, &Step::after);
}

bool DeviceState::Replay(std::vector<Step>& from, std::vector<Step>& to, NodesOfStep side) {
  if (from.empty()) return false;
  to.push_back(std::move(from.back()));
  from.pop_back();
  const auto& nodes = to.back().*side;
  for (const auto& [index, node] : nodes) nodes_[static_cast<std::size_t>(index)] = node;
  NotifyParameters(nodes);
  Notify({DeviceChangeKind::kHistory, {}});
  return true;
}

std::optional<std::int32_t> DeviceState::FindParam(std::string_view key) const {
  return zembrix::FindParam(nodes_, key);
}

std::uint16_t DeviceState::EncodeParams(std::string_view area_type, PatternField field) const {
  return zembrix::EncodeParams(nodes_, area_type, field, EncodingBase(areas_, area_type));
}

std::vector<DeviceState::UnconfirmedArea> DeviceState::UnconfirmedFuseWrites() const {
  std::vector<UnconfirmedArea> result;
  for (std::size_t row : TickedAreas()) {
    const TAreaData& area = areas_[row];
    if (!IsFuseAreaType(area.AreaType)) continue;
    // Two rows of one type share their parameters: list them once.
    const bool seen = std::any_of(result.begin(), result.end(), [&](const UnconfirmedArea& earlier) {
      return areas_[earlier.area].AreaType == area.AreaType;
    });
    if (seen) continue;
    std::vector<std::int32_t> params = UnconfirmedParams(nodes_, area.AreaType);
    if (!params.empty()) result.push_back({row, std::move(params)});
  }
  return result;
}

void DeviceState::SetAreaTicked(std::size_t i, bool ticked) {
  if (i >= ticked_.size() || ticked_[i] == ticked) return;
  ticked_[i] = ticked;
  Notify({DeviceChangeKind::kTicks, {}});
}

std::vector<std::size_t> DeviceState::TickedAreas() const {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < ticked_.size(); ++i)
    if (ticked_[i]) rows.push_back(i);
  return rows;
}

std::string DeviceState::ChipSignature() const {
  std::lock_guard lock(chip_signature_mutex_);
  return chip_signature_;
}

void DeviceState::SetChipSignature(std::string signature) {
  std::lock_guard lock(chip_signature_mutex_);
  chip_signature_ = std::move(signature);
}

int DeviceState::Subscribe(Listener listener) {
  listeners_.emplace_back(++next_listener_, std::move(listener));
  return next_listener_;
}

void DeviceState::Unsubscribe(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

bool DeviceState::Edit(Source source, const std::function<void(TNodesData&)>& edit) {
  TNodesData before = nodes_;
  try {
    edit(nodes_);
  } catch (...) {
    nodes_ = std::move(before);
    throw;
  }
  Step step;
  for (std::size_t i = 0; i < nodes_.size() && i < before.size(); ++i) {
    if (nodes_[i] == before[i]) continue;
    step.before.emplace_back(static_cast<std::int32_t>(i), std::move(before[i]));
    step.after.emplace_back(static_cast<std::int32_t>(i), nodes_[i]);
  }
  if (step.after.empty()) return false;
  const bool history_was_empty = undo_.empty() && redo_.empty();
  redo_.clear();
  if (source == Source::kUser)
    undo_.push_back(std::move(step));
  else
    undo_.clear();
  NotifyParameters(source == Source::kUser ? undo_.back().after : step.after);
  if (source == Source::kUser || !history_was_empty) Notify({DeviceChangeKind::kHistory, {}});
  return true;
}

void DeviceState::NotifyParameters(const std::vector<std::pair<std::int32_t, TNodeData>>& changed) {
  DeviceChange change{DeviceChangeKind::kParameters, {}};
  for (const auto& [index, node] : changed) {
    const std::int32_t parameter = node.IsParameter() ? index : node.Parent;
    if (std::find(change.parameters.begin(), change.parameters.end(), parameter) == change.parameters.end())
      change.parameters.push_back(parameter);
  }
  std::sort(change.parameters.begin(), change.parameters.end());
  Notify(change);
}

void DeviceState::Notify(const DeviceChange& change) {
  // A listener may unsubscribe (a view going away) while being told.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners)
    if (std::any_of(listeners_.begin(), listeners_.end(), [id = id](const auto& e) { return e.first == id; }))
      listener(change);
}

}  // namespace zembrix
