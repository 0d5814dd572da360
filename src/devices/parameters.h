// Rules of the parameter tree: choosing a value, finding a parameter, and turning choices into an area's
// configuration bits and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/description.h"

namespace zembrix {

// Makes the choice the parameter's value: text "Caption: choice", the choice's icon, Selected.
void SelectChoice(TNodesData& nodes, std::int32_t parameter, std::int32_t choice);

// A click on a node: a choice selects itself for its parent; a parameter changes nothing.
void ClickNode(TNodesData& nodes, std::int32_t node);

// The user edited a choice's text in place (the ID to write, say); when it is its parameter's value, the
// parameter shows the new text too. A parameter's own text is not editable: nothing changes.
void EditChoiceText(TNodesData& nodes, std::int32_t choice, std::string text);

// The absolute index of the first node whose Key equals key exactly.
std::optional<std::int32_t> FindParam(const TNodesData& nodes, std::string_view key);

// Absolute indexes of a parameter's choices, first to last.
std::vector<std::int32_t> ChoicesOf(const TNodesData& nodes, std::int32_t parameter);

enum class PatternField { kPattern1, kPattern2 };

// Decoding: selects, for every parameter of area type, each choice whose pattern matches value (the last
// match stays). A parameter without choices ends the scan.
void DecodeParams(TNodesData& nodes, std::string_view area_type, std::uint16_t value,
                  PatternField field = PatternField::kPattern1);

// Encoding: from 0, applies the selected choice's pattern of every parameter of area type; a parameter
// without choices ends the scan with the value built so far.
std::uint16_t EncodeParams(const TNodesData& nodes, std::string_view area_type,
                           PatternField field = PatternField::kPattern1);

// The value and the mask that the selected choices' pattern 1 define for area type, from 0: Verify compares
// the chip's bits under the mask. A parameter without choices, or without a selected one, ends the scan.
struct ValueAndMask {
  std::uint16_t value = 0;
  std::uint16_t mask = 0;
};
ValueAndMask BuildValueAndMask(const TNodesData& nodes, std::string_view area_type);

}  // namespace zembrix
