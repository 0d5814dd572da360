// Rules of the parameter tree: choosing a value, finding a parameter, and turning choices into an area's
// configuration bits and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devices/description.h"
#include "text/translate.h"

namespace zembrix {

// Makes the choice the parameter's value: text "Caption: choice", the choice's icon, Selected.
void SelectChoice(TNodesData& nodes, std::int32_t parameter, std::int32_t choice);

// The user picked the choice: SelectChoice, and the parameter's value counts as chosen.
void ChooseChoice(TNodesData& nodes, std::int32_t parameter, std::int32_t choice);

// A click on a node: a choice is chosen for its parent; a parameter changes nothing.
void ClickNode(TNodesData& nodes, std::int32_t node);

// The user edited a choice's text in place (the ID to write, say); when it is its parameter's value, the
// parameter shows the new text too and counts as chosen. A parameter's own text is not editable.
void EditChoiceText(TNodesData& nodes, std::int32_t choice, std::string text);

// Whether the parameter's value is a text (the PIC ID, the AVR signature): its one choice carries no
// pattern, so that choice's text is what it holds.
bool IsTextParameter(const TNodesData& nodes, std::int32_t parameter);

// The absolute index of the first node whose Key equals key exactly.
std::optional<std::int32_t> FindParam(const TNodesData& nodes, std::string_view key);

// The name of a choice: a generated choice's text starts with gputils' name of it ("OFF - High-voltage
// on MCLR/VPP must be used for programming"); any other text is its own name.
std::string_view ChoiceName(std::string_view text);

// Absolute indexes of a parameter's choices, first to last.
std::vector<std::int32_t> ChoicesOf(const TNodesData& nodes, std::int32_t parameter);

enum class PatternField { kPattern1, kPattern2 };

// Decoding: selects, for every parameter of area type, each choice whose pattern matches value (the last
// match stays). A parameter without choices ends the scan. Each parameter of the area is marked read when
// one of its choices matched; when none did, or the scan ended before it, it keeps its choice and is
// marked not read (unless the user chose it), so that a value the chip did not give never looks read.
void DecodeParams(TNodesData& nodes, std::string_view area_type, std::uint16_t value,
                  PatternField field = PatternField::kPattern1);

// Encoding: from start, applies the selected choice's pattern of every parameter of area type; a parameter
// without choices ends the scan with the value built so far.
std::uint16_t EncodeParams(const TNodesData& nodes, std::string_view area_type,
                           PatternField field = PatternField::kPattern1, std::uint16_t start = 0);

// Where a device's encoding of area type starts: the erased state of the first area of that type (every
// bit of its width 1), so that bits no parameter names, reserved and unused ones, are written
// unprogrammed; 0 when the device has no such area.
std::uint16_t EncodingBase(const TAreasData& areas, std::string_view area_type);

// A Read of area type that cannot decode it (the chip or the programmer cannot give it back): every
// parameter of the area keeps its choice and is marked not read, except those the user chose.
void MarkNotRead(TNodesData& nodes, std::string_view area_type);
// A family put what the chip gave into the parameter (the signature, the PIC ID): it is marked read.
void MarkRead(TNodesData& nodes, std::int32_t parameter);

// Whether a parameter's value says something about the chip: read from it, or chosen by the user.
bool IsConfirmed(const TNodeData& parameter);

// The parameters of area type whose value a Write would put on the chip although nobody read or chose
// it: each one the encoding reaches that has a choice to make (two or more choices) and is not confirmed.
std::vector<std::int32_t> UnconfirmedParams(const TNodesData& nodes, std::string_view area_type);

// Whether an area type holds fuse bits: settings that decide whether the chip runs, and whether it can be
// reached again, so that they are never written from guesses.
bool IsFuseAreaType(std::string_view area_type);

// The mark of a parameter line whose value was neither read from the chip nor chosen.
inline constexpr const char* kNotReadMark = TrMark("(not read)");
// A parameter as one line of text: its text, followed by " (not read)" when it has a value that is not
// confirmed.
std::string ParameterLine(const TNodeData& parameter);
// Where a parameter's value came from, as the tree's tip says it.
const char* ValueOriginText(ValueOrigin origin);

// The value and the mask that the selected choices' pattern 1 define for area type, from 0: Verify compares
// the chip's bits under the mask. A parameter without choices, or without a selected one, ends the scan.
struct ValueAndMask {
  std::uint16_t value = 0;
  std::uint16_t mask = 0;
};
ValueAndMask BuildValueAndMask(const TNodesData& nodes, std::string_view area_type);

}  // namespace zembrix
