// Reading a device's areas and parameter tree from its catalogue section, and the image set-up of an area.
#include "devices/description.h"

#include "devices/errors.h"
#include "devices/patterns.h"
#include "devices/words.h"

namespace zembrix {
namespace {

std::string Key(const std::string& prefix, int n, const std::string& suffix) {
  return prefix + std::to_string(n) + suffix;
}

std::string Word(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// An icon key: empty gives no icon; anything else must be a number.
std::optional<DescriptionError> ReadIcon(const DeviceCatalogue& catalogue, const std::string& section,
                                         const std::string& key, int& icon) {
  const std::string text = catalogue.ReadString(section, key);
  icon = kNoIcon;
  if (text.empty()) return std::nullopt;
  const auto number = ParseCatalogueNumber(text);
  if (!number) return DescriptionError{key, "'" + text + "' is not a valid integer value"};
  icon = *number;
  return std::nullopt;
}

void ChooseFirst(TNodesData& nodes, std::int32_t parameter) {
  const auto child = static_cast<std::size_t>(parameter) + 1;
  if (child < nodes.size() && nodes[child].Parent == parameter) {
    TNodeData& p = nodes[static_cast<std::size_t>(parameter)];
    p.Text = p.Caption + ": " + nodes[child].Text;
    p.ImageIndex = nodes[child].ImageIndex;
    p.Selected = static_cast<std::int32_t>(child);
  }
}

}  // namespace

GridSetup ApplyAreaToGrid(const TAreaData& area) {
  GridSetup setup;
  if (area.AreaType == "CODE")
    setup.target = GridSetup::Target::kCode;
  else if (area.AreaType == "EEPROM")
    setup.target = GridSetup::Target::kEeprom;
  else
    return setup;
  // A width of 0 names no cell size; such an area sizes no image.
  if (area.Width <= 0 || area.Width > 16) {
    setup.target = GridSetup::Target::kNone;
    return setup;
  }
  const int bytes = (area.Width + 7) / 8;
  const std::uint16_t mask = WidthMask(area.Width);
  setup.TabCaption = area.Caption;
  setup.BegAddr = static_cast<std::uint32_t>(area.StartAddr);
  const std::int64_t count = (std::int64_t{area.EndAddr} - area.StartAddr + 1) * bytes;
  if (count > MemoryImage::kMaxDataCount) throw EInvalidGridOperation("Grid Too Large");
  setup.DataCount = static_cast<std::int32_t>(count);
  setup.CellSize = bytes == 1 ? DataSize::dsByte : DataSize::dsWord;
  setup.DefaultData = bytes <= 1 ? static_cast<std::uint16_t>((mask & 0xFF) | ((mask & 0xFF) << 8)) : mask;
  setup.ChipRangeMax = std::int64_t{setup.BegAddr} + setup.DataCount - 1;
  return setup;
}

void ApplyGridSetup(const GridSetup& setup, MemoryImage& image) {
  if (setup.target == GridSetup::Target::kNone) return;
  image.SetBegAddr(setup.BegAddr);
  image.SetDataCount(setup.DataCount);
  image.SetDataSize(setup.CellSize);
  image.SetDefaultData(setup.DefaultData);
}

std::optional<DescriptionError> ReadAreas(const DeviceCatalogue& catalogue, const std::string& section,
                                          TAreasData& areas) {
  for (int n = 1;; ++n) {
    const std::string content_key = Key("Area_", n, "_content");
    const std::string content = catalogue.ReadString(section, content_key);
    if (content.empty()) return std::nullopt;
    const auto words = SplitWords(content, '|');
    TAreaData area;
    area.Caption = Word(words, 0);
    area.Description = Word(words, 1);
    // Row i of the area list stands for area i: an area without a caption would shift every later area
    // onto the wrong row, so it ends the reading instead.
    if (area.Caption.empty()) return DescriptionError{content_key, "The area has no caption"};
    const std::string data_key = Key("Area_", n, "_data");
    const std::string data = catalogue.ReadString(section, data_key);
    if (!data.empty()) {
      const auto fields = SplitWords(data, ',');
      if (fields.size() > 4) return DescriptionError{data_key, ERangeError().what()};
      area.AreaType = Word(fields, 0);
      area.StartAddr = CatalogueNumberOrZero(Word(fields, 1));
      area.EndAddr = CatalogueNumberOrZero(Word(fields, 2));
      area.Width = CatalogueNumberOrZero(Word(fields, 3));
      if (area.EndAddr < area.StartAddr)
        return DescriptionError{data_key, "The end address of the area lies below its start address"};
      if (area.Width < 0 || area.Width > 16) return DescriptionError{data_key, ERangeError().what()};
      try {
        (void)ApplyAreaToGrid(area);
      } catch (const std::exception& e) {
        return DescriptionError{data_key, e.what()};
      }
    }
    areas.push_back(std::move(area));
  }
}

std::optional<DescriptionError> ReadParams(const DeviceCatalogue& catalogue, const std::string& section,
                                           TNodesData& nodes) {
  for (int n = 1;; ++n) {
    const std::string content = catalogue.ReadString(section, Key("Param_", n, "_content"));
    if (content.empty()) return std::nullopt;
    const auto words = SplitWords(content, '|');
    TNodeData param;
    param.Caption = Word(words, 0);
    param.Key = Word(words, 1);
    param.Area = Word(words, 2);
    param.Text = param.Caption;
    const std::string prefix = "Param_" + std::to_string(n) + "_";
    if (auto error = ReadIcon(catalogue, section, prefix + "icon", param.ImageIndex)) return error;
    const auto param_index = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(std::move(param));
    for (int k = 1;; ++k) {
      const std::string choice_key = prefix + "choice" + std::to_string(k);
      const std::string text = catalogue.ReadString(section, choice_key);
      if (text.empty()) break;
      TNodeData choice;
      choice.Text = text;  // untrimmed and unsplit
      choice.Parent = param_index;
      if (auto error = ReadIcon(catalogue, section, choice_key + "_icon", choice.ImageIndex)) {
        ChooseFirst(nodes, param_index);
        return error;
      }
      const std::string data_key = choice_key + "_data";
      const std::string data = catalogue.ReadString(section, data_key);
      if (!data.empty()) {
        const auto fields = SplitWords(data, ',');
        if (fields.size() > 5) {
          ChooseFirst(nodes, param_index);
          return DescriptionError{data_key, ERangeError().what()};
        }
        choice.Pattern1 = Word(fields, 0);
        choice.Pattern2 = Word(fields, 1);
        for (std::size_t v = 0; v < 3; ++v) choice.Values[v] = CatalogueNumberOrZero(Word(fields, v + 2));
      }
      nodes.push_back(std::move(choice));
    }
    ChooseFirst(nodes, param_index);
  }
}

std::optional<DescriptionError> ReadDescription(const DeviceCatalogue& catalogue, const std::string& name,
                                                DeviceDescription& description) {
  description.Name = name;
  description.Section = "Chip " + name;
  description.InitClass = catalogue.ReadString(description.Section, "InitClass");
  description.ItemCaption = catalogue.ReadString(description.Section, "ItemCaption");
  description.Areas.clear();
  description.Nodes.clear();
  if (auto error = ReadAreas(catalogue, description.Section, description.Areas)) return error;
  return ReadParams(catalogue, description.Section, description.Nodes);
}

}  // namespace zembrix
