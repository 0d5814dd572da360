// DeviceState: an open device as a document, as ImageDocument is for an image. It holds what the device
// shows and what its operations act on: the memory areas with their ticks, the parameter tree with each
// value's origin, the catalogue's signature and the one the chip gave. Every change goes through here and
// the listeners (the window's parameter tree and area list) are told which parameters changed, so that a
// view redraws only those and is never rebuilt by hand.
//
// The user's own changes (a choice, an edited text, --set) are undoable, one step each. A change from
// the chip or the family (what a Read decoded, the settings a Write put on the chip) is not: it ends the
// history, since undoing an earlier choice over it would put back a value the chip no longer has.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/description.h"
#include "devices/parameters.h"

namespace zembrix {

enum class DeviceChangeKind {
  kDescription,  // areas and parameters were replaced: views start over
  kParameters,   // DeviceChange::parameters changed (their own node, their choices, or both)
  kTicks,        // the area ticks
  kHistory,      // only what Undo and Redo can do
};

struct DeviceChange {
  DeviceChangeKind kind = DeviceChangeKind::kDescription;
  std::vector<std::int32_t> parameters;  // parameter nodes, in tree order
};

class DeviceState {
 public:
  using Listener = std::function<void(const DeviceChange&)>;

  DeviceState() = default;
  DeviceState(const DeviceState&) = delete;
  DeviceState& operator=(const DeviceState&) = delete;

  // --- The description. Load replaces areas, parameters and signature, unticks every area and forgets
  // the history.
  void Load(DeviceDescription description);
  const TAreasData& Areas() const { return areas_; }
  const TNodesData& Nodes() const { return nodes_; }
  // The catalogue's Signature (upper-case hex), empty when the chip cannot tell.
  const std::string& Signature() const { return signature_; }
  // Narrows or moves one area (a run that needs only part of it), or names another signature; the ticks
  // and the parameters stay.
  void ChangeArea(std::size_t i, const std::function<void(TAreaData&)>& edit);
  void SetSignature(std::string signature) { signature_ = std::move(signature); }

  // --- Values from the chip or the family (main thread).
  void SelectChoice(std::int32_t parameter, std::int32_t choice);
  void DecodeParams(std::string_view area_type, std::uint16_t value,
                    PatternField field = PatternField::kPattern1);
  void MarkNotRead(std::string_view area_type);
  // What the chip gave for a text parameter (its signature, the calibration bytes): the text of the first
  // choice, which becomes the value, read from the chip.
  void ShowChipText(std::int32_t parameter, const std::string& text);
  // Any other change a family makes to the nodes.
  void ChangeNodes(const std::function<void(TNodesData&)>& edit);
  // After a Write that came to its end: the chip now holds the values of the ticked lock, fuse and
  // configuration areas, so those parameters count as chosen (a next Write need not ask about them).
  void MarkWrittenSettingsChosen();

  // --- The user's changes; each returns whether it changed anything (only then it is a step).
  // The choice becomes its parameter's value; a parameter node itself changes nothing.
  bool ChooseNode(std::int32_t node);
  // The text of a choice edited in place (the ID to write).
  bool EditChoiceText(std::int32_t choice, std::string text);
  // Sets the parameter with that key (or caption) to the choice with that text (or that 1-based number);
  // a text parameter (IsTextParameter) takes the text itself as its value. False when the parameter or
  // the choice is not found.
  bool SetParamByChoiceText(std::string_view key_or_caption, std::string_view choice);
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  bool Undo();
  bool Redo();

  // --- Questions about the parameters.
  std::optional<std::int32_t> FindParam(std::string_view key) const;
  // The encoding of the device's own areas: it starts from the area's erased state (EncodingBase).
  std::uint16_t EncodeParams(std::string_view area_type, PatternField field = PatternField::kPattern1) const;
  // The parameters of a ticked fuse area whose values a Write would put on the chip although they were
  // neither read from it nor chosen (the catalogue's first choices, or what a Read could not decode).
  struct UnconfirmedArea {
    std::size_t area;                  // index in Areas()
    std::vector<std::int32_t> params;  // parameter nodes, in tree order
  };
  std::vector<UnconfirmedArea> UnconfirmedFuseWrites() const;

  // --- Area ticks.
  bool IsAreaTicked(std::size_t i) const { return i < ticked_.size() && ticked_[i]; }
  void SetAreaTicked(std::size_t i, bool ticked);
  // Indexes of the ticked areas, first to last.
  std::vector<std::size_t> TickedAreas() const;

  // --- The signature the chip gave at the last check; empty when none was asked for. Set on the
  // transport thread, read anywhere.
  std::string ChipSignature() const;
  void SetChipSignature(std::string signature);

  // Listeners are called on the thread that makes the change (the main thread, but for the signature).
  int Subscribe(Listener listener);
  void Unsubscribe(int id);

 private:
  // The nodes a change replaced, and what it put there.
  struct Step {
    std::vector<std::pair<std::int32_t, TNodeData>> before;
    std::vector<std::pair<std::int32_t, TNodeData>> after;
  };
  enum class Source { kChip, kUser };
  // Runs edit on the nodes and tells the listeners which parameters changed; a user's change becomes a
  // step, any other ends the history. Returns whether anything changed. When edit throws, the nodes go
  // back as they were.
  bool Edit(Source source, const std::function<void(TNodesData&)>& edit);
  // Moves the last step of from to to, putting its side (before for undo, after for redo) into the nodes.
  using NodesOfStep = std::vector<std::pair<std::int32_t, TNodeData>> Step::*;
  bool Replay(std::vector<Step>& from, std::vector<Step>& to, NodesOfStep side);
  void NotifyParameters(const std::vector<std::pair<std::int32_t, TNodeData>>& changed);
  void Notify(const DeviceChange& change);

  TAreasData areas_;
  TNodesData nodes_;
  std::string signature_;
  std::vector<bool> ticked_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  mutable std::mutex chip_signature_mutex_;
  std::string chip_signature_;  // under chip_signature_mutex_
  int next_listener_ = 0;
  std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace zembrix
