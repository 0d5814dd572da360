// A device's description as its catalogue section gives it: the memory areas and the parameter tree, read
// with the catalogue's word and number rules, and the image set-up each CODE or EEPROM area asks for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/catalogue.h"
#include "image/memory_image.h"

namespace zembrix {

// The area types the families know, parsed once from the area's type word when the description is read.
// The word itself stays in TAreaData::AreaType (messages and parameter areas use it); anything the
// families do not know is akOther.
enum class AreaKind {
  akOther,
  akCode,      // "CODE": program memory, into the Data image
  akEeprom,    // "EEPROM": data EEPROM, into the EEPROM image
  akLockBits,  // "LOCKBITS"
  akFuses,     // "FUSES": the one fuse byte of the older parts
  akLowFuse,   // "LOWFUSE", "HIGHFUSE", "EXTFUSE": the fuse bytes of the page-mode AVRs
  akHighFuse,
  akExtFuse,
  akCalibration,  // "CALIBRATION": the oscillator calibration byte (read only)
  akConfig,       // "CONFIG": the PIC configuration word
  akId,           // "ID": the PIC ID locations
};

// The kind of a type word (exact, as the catalogue writes it); akOther for any other word.
AreaKind AreaKindOf(std::string_view type);
// The type word of a kind ("" for akOther).
std::string_view AreaTypeWord(AreaKind kind);

// One memory area (one row of the area list).
struct TAreaData {
  std::string Caption;
  std::string AreaType;  // the type word: "CODE", "EEPROM", "LOCKBITS", "FUSES", "CONFIG", "ID", ...
  std::int32_t StartAddr = 0;
  std::int32_t EndAddr = 0;
  std::int32_t Width = 0;             // bits per cell, 1 to 16
  std::string Description;            // second column of the area list and its tip
  AreaKind Kind = AreaKind::akOther;  // AreaType parsed
  // "Area_n_read", for areas that the family's usual read does not serve: "none" when the area cannot be
  // read back at all (no room for it in what the programmer answers, no read instruction on the chip), so
  // that a Read marks its parameters not read instead of decoding something else; or a number, the first
  // byte of the in-circuit read instruction that gives the area's bits.
  bool Readable = true;
  std::int32_t ReadInstruction = -1;  // -1: the family's own
  bool operator==(const TAreaData&) const = default;
};
using TAreasData = std::vector<TAreaData>;

// The nine parameter icons; the catalogue names them by index.
enum class ParamIcon : int {
  piChip = 0,
  piLock = 1,
  piFuse = 2,
  piClock = 3,
  piShield = 4,
  piId = 5,
  piOn = 6,
  piOff = 7,
  piValue = 8,
};
inline constexpr int kParamIconCount = 9;
inline constexpr int kNoIcon = -1;

// Where the value a parameter shows came from. Only a value read from the chip or chosen by the user says
// anything about the chip: the catalogue's first choice, and the choice left standing by a Read that could
// not decode the parameter, are guesses.
enum class ValueOrigin {
  voCatalogue,  // the first choice, as the device was opened
  voRead,       // decoded from what a Read got from the chip
  voChosen,     // picked by the user (a click, --set, an edited text)
  voNotRead,    // a Read of its area could not decode it: the value shown is not the chip's
};

// One node of the parameter tree, by absolute index (parameters and their choices in tree order).
struct TNodeData {
  // Parameter nodes.
  std::string Caption;
  std::string Key;
  std::string Area;
  std::int32_t Selected = -1;  // absolute index of the chosen choice; -1 while the parameter has none
  ValueOrigin Origin = ValueOrigin::voCatalogue;
  // Choice nodes.
  std::string Pattern1;
  std::string Pattern2;
  std::array<std::int32_t, 3> Values{};
  // The tree as shown: the node's text, its icon (kNoIcon for none) and its parent (-1 for a parameter).
  std::string Text;
  int ImageIndex = kNoIcon;
  std::int32_t Parent = -1;

  bool IsParameter() const { return Parent < 0; }
  bool operator==(const TNodeData&) const = default;
};
using TNodesData = std::vector<TNodeData>;

// Everything read from one device section.
struct DeviceDescription {
  std::string Name;         // device name (second word of the section name)
  std::string Section;      // "Chip " + Name
  std::string InitClass;    // registry name of its family
  std::string ItemCaption;  // shown as the device name
  // What the chip answers when asked who it is, in upper-case hex (AVR: the three signature bytes
  // "1E9307"; PIC: the device ID word with its revision bits 0, "0560"); empty when the chip cannot tell.
  std::string Signature;
  TAreasData Areas;
  TNodesData Nodes;
};

// What a CODE or EEPROM area asks of its memory image, and of the tab that shows it.
struct GridSetup {
  enum class Target { kNone, kCode, kEeprom };
  Target target = Target::kNone;
  std::string TabCaption;
  std::uint32_t BegAddr = 0;
  std::int32_t DataCount = 0;
  DataSize CellSize = DataSize::dsByte;
  std::uint16_t DefaultData = 0xFFFF;
  // The largest address the range fields may take (CODE only): BegAddr + DataCount - 1.
  std::int64_t ChipRangeMax = 0;
};

// The image set-up of an area: none for types other than CODE and EEPROM.
GridSetup ApplyAreaToGrid(const TAreaData& area);
// Applies a set-up to an image in the order the grid needs (BegAddr, DataCount, DataSize, DefaultData).
void ApplyGridSetup(const GridSetup& setup, MemoryImage& image);

// Where reading a description stopped, when it did not reach its natural end.
struct DescriptionError {
  std::string key;
  std::string message;
};

// Reads areas and parameters of section "Chip " + name. Reading stops at the first bad key; what was read
// before it is kept and the error is returned.
std::optional<DescriptionError> ReadDescription(const DeviceCatalogue& catalogue, const std::string& name,
                                                DeviceDescription& description);

// Reads the same keys as ReadDescription and stops at the same first bad key, without building anything:
// the catalogue check at start-up.
std::optional<DescriptionError> CheckDescription(const DeviceCatalogue& catalogue, const std::string& name);

// The two halves, for callers that read into their own lists.
std::optional<DescriptionError> ReadAreas(const DeviceCatalogue& catalogue, const std::string& section,
                                          TAreasData& areas);
std::optional<DescriptionError> ReadParams(const DeviceCatalogue& catalogue, const std::string& section,
                                           TNodesData& nodes);

}  // namespace zembrix
