// The toolchain's one-image HEX layout of the PIC parts.
#include "devices/families/pic_hex_layout.h"

#include <algorithm>

#include "devices/device_core.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "image/memory_image.h"
#include "text/hex_digits.h"

namespace zembrix {
namespace {

constexpr std::uint16_t kErasedWord = 0x3FFF;

std::optional<std::uint16_t> FileWord(const MemoryImage& image, std::int64_t address) {
  const std::int64_t at = 2 * address;
  if (at + 1 >= image.DataCount()) return std::nullopt;
  if (image.GetByte(at) == image.FillByte(at) && image.GetByte(at + 1) == image.FillByte(at + 1))
    return std::nullopt;
  return static_cast<std::uint16_t>((image.GetByte(at) << 8 | image.GetByte(at + 1)) & kErasedWord);
}

}  // namespace

ToolchainSections ToolchainSectionsOf(const MemoryImage& code, const PicHexLayout& layout,
                                      std::int32_t eeprom_bytes) {
  ToolchainSections sections;
  for (int i = 0; i < layout.config_words && i < 2; ++i)
    sections.config[static_cast<std::size_t>(i)] = FileWord(code, layout.config + i);
  std::array<std::uint16_t, 4> ids{kErasedWord, kErasedWord, kErasedWord, kErasedWord};
  bool any_id = false;
  for (std::size_t i = 0; i < 4; ++i)
    if (auto word = FileWord(code, layout.ids + std::int64_t(i))) {
      ids[i] = *word;
      any_id = true;
    }
  if (any_id) sections.ids = ids;
  if (eeprom_bytes > 0 && 2 * layout.eeprom < code.DataCount()) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(eeprom_bytes), 0xFF);
    bool any = false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (auto word = FileWord(code, layout.eeprom + std::int64_t(i)); word && *word <= 0xFF) {
        bytes[i] = static_cast<std::uint8_t>(*word);
        any = true;
      }
    if (any) sections.eeprom = std::move(bytes);
  }
  return sections;
}

std::uint16_t ChipConfigValue(const TNodesData& nodes, const std::string& area_type,
                              std::uint16_t file_value) {
  std::uint16_t value = file_value;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i].IsParameter() || nodes[i].Area != area_type) continue;
    const std::vector<std::int32_t> choices = ChoicesOf(nodes, static_cast<std::int32_t>(i));
    if (choices.size() < 2) continue;
    // The bits every choice defines with one value.
    std::uint16_t fixed = 0xFFFF;
    const std::string& first = nodes[static_cast<std::size_t>(choices.front())].Pattern1;
    const std::uint16_t first_value = PatternApply(0, first);
    for (std::int32_t c : choices) {
      const std::string& pattern = nodes[static_cast<std::size_t>(c)].Pattern1;
      fixed &=
          static_cast<std::uint16_t>(PatternMask(0, pattern) & ~(PatternApply(0, pattern) ^ first_value));
    }
    value = static_cast<std::uint16_t>((value & ~fixed) | (first_value & fixed));
  }
  return value;
}

std::vector<std::size_t> TakeToolchainSections(DeviceCore& core, const PicHexLayout& layout,
                                               std::int32_t eeprom_bytes, MemoryImage& code,
                                               MemoryImage& eeprom) {
  std::vector<std::size_t> filled;
  const auto row_of = [&](std::string_view type) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < core.Areas().size(); ++i)
      if (core.Areas()[i].AreaType == type) return i;
    return std::nullopt;
  };
  const auto code_row = row_of("CODE");
  if (!code_row) return filled;
  const TAreaData& code_area = core.Areas()[*code_row];
  const std::int32_t code_bytes = 2 * (code_area.EndAddr - code_area.StartAddr + 1);
  if (code.DataCount() <= code_bytes) return filled;
  const ToolchainSections file = ToolchainSectionsOf(code, layout, eeprom_bytes);
  for (std::size_t i = 0; i < file.config.size(); ++i) {
    const std::string type = layout.config_types[i];
    const auto row = row_of(type);
    if (!row || !file.config[i]) continue;
    // What the file brings counts as chosen: the questions and checks before a Write judge it.
    core.State().ChangeNodes([&](TNodesData& nodes) {
      DecodeParams(nodes, type, ChipConfigValue(nodes, type, *file.config[i]), PatternField::kPattern1);
      for (TNodeData& node : nodes)
        if (node.IsParameter() && node.Area == type && node.Origin == ValueOrigin::voRead)
          node.Origin = ValueOrigin::voChosen;
    });
    filled.push_back(*row);
  }
  if (const auto row = row_of("ID"); row && file.ids) {
    // The ID text is a hex digit per user ID, as the toolchain's __idlocs writes them.
    std::string text;
    for (const std::uint16_t word : *file.ids) AppendHex(text, word & 0xF, 1);
    core.State().SetParamByChoiceText("ID", text);
    filled.push_back(*row);
  }
  if (const auto row = row_of("EEPROM"); row && file.eeprom) {
    for (std::size_t i = 0; i < file.eeprom->size() && static_cast<std::int64_t>(i) < eeprom.DataCount(); ++i)
      eeprom.SetByte(static_cast<std::int64_t>(i), (*file.eeprom)[i]);
    filled.push_back(*row);
  }
  code.SetDataCount(code_bytes);
  return filled;
}

}  // namespace zembrix
