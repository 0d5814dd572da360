// Reading a device's areas and parameter tree from its catalogue section, and the image set-up of an area.
#include "devices/description.h"

#include <cctype>
#include <span>

#include "devices/errors.h"
#include "devices/patterns.h"
#include "devices/words.h"
#include "text/hex_digits.h"
#include "text/translate.h"

namespace zembrix {
namespace {

// A signature is hexadecimal digits, as many as the chip answers with.
std::optional<std::string> BadSignature(std::string_view text) {
  for (char c : text)
    if (HexDigitValue(c) < 0) return TrFormat("'%s' is not a hexadecimal signature", {text});
  return std::nullopt;
}

// An area bound written as a number must fit: read as 0 it would quietly make the area one cell long.
// (A word that is no number at all reads as 0, as every catalogue number does.)
std::optional<std::string> BadBound(std::string_view word) {
  if (word.empty() || ParseCatalogueNumber(word)) return std::nullopt;
  std::string_view digits = word;
  bool hex = false;
  if (digits.front() == '$') {
    digits.remove_prefix(1);
    hex = true;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    hex = true;
  }
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (hex ? HexDigitValue(c) < 0 : (c < '0' || c > '9')) return std::nullopt;
  return TrFormat("'%s' is not an address that fits the area", {word});
}

// Reads an area's data fields (type, start, end, width) into area; what is wrong with them, in words. All
// four must be there and be numbers: a word that is none would read as 0 and make a one-cell area, or an
// area of width 0 that fails only when it is used.
std::optional<std::string> TakeAreaData(std::span<const std::string_view> fields, TAreaData& area) {
  if (fields.size() > 4) return std::string(ERangeError().what());
  if (fields.size() < 4)
    return std::string(Tr("The area data needs four fields: type, start address, end address and width"));
  area.AreaType = std::string(fields[0]);
  area.Kind = AreaKindOf(area.AreaType);
  for (std::size_t bound = 1; bound < 3; ++bound)
    if (auto message = BadBound(fields[bound])) return message;
  std::int32_t numbers[3] = {};
  for (std::size_t i = 1; i < 4; ++i) {
    const auto number = ParseCatalogueNumber(fields[i]);
    if (!number) return TrFormat("'%s' is not a valid integer value", {fields[i]});
    numbers[i - 1] = *number;
  }
  area.StartAddr = numbers[0];
  area.EndAddr = numbers[1];
  area.Width = numbers[2];
  if (area.StartAddr < 0) return std::string(Tr("The start address of the area is negative"));
  if (area.EndAddr < area.StartAddr)
    return std::string(Tr("The end address of the area lies below its start address"));
  if (area.Width < 0 || area.Width > 16) return std::string(ERangeError().what());
  if (area.Width == 0) return std::string(Tr("The width of the area is 0 bits: cells have 1 to 16 bits"));
  try {
    (void)ApplyAreaToGrid(area);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::string Key(const std::string& prefix, int n, const std::string& suffix) {
  return prefix + std::to_string(n) + suffix;
}

std::string Word(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// An icon key: empty gives no icon; anything else must be a number.
std::optional<DescriptionError> ReadIcon(const DeviceCatalogue& catalogue,
                                         const DeviceCatalogue::Section* section, const std::string& key,
                                         int& icon) {
  const std::string text = catalogue.ReadString(section, key);
  icon = kNoIcon;
  if (text.empty()) return std::nullopt;
  const auto number = ParseCatalogueNumber(text);
  if (!number) return DescriptionError{key, TrFormat("'%s' is not a valid integer value", {text})};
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

struct AreaKindWord {
  AreaKind kind;
  std::string_view word;
};
constexpr AreaKindWord kAreaKindWords[] = {
    {AreaKind::akCode, "CODE"},
    {AreaKind::akEeprom, "EEPROM"},
    {AreaKind::akLockBits, "LOCKBITS"},
    {AreaKind::akFuses, "FUSES"},
    {AreaKind::akLowFuse, "LOWFUSE"},
    {AreaKind::akHighFuse, "HIGHFUSE"},
    {AreaKind::akExtFuse, "EXTFUSE"},
    {AreaKind::akCalibration, "CALIBRATION"},
    {AreaKind::akConfig, "CONFIG"},
    {AreaKind::akId, "ID"},
    // The parts with two configuration words.
    {AreaKind::akConfig, "CONFIG1"},
    {AreaKind::akConfig, "CONFIG2"},
};

// The value of "Area_n_read": "none", or an instruction byte. Empty leaves the family's own read.
std::optional<std::string> TakeAreaRead(std::string_view text, TAreaData& area) {
  const std::vector<std::string> words = SplitWords(std::string(text), ',');
  const std::string word = words.empty() ? std::string() : words.front();
  if (word.empty()) return std::nullopt;
  if (word == "none") {
    area.Readable = false;
    return std::nullopt;
  }
  const auto number = ParseCatalogueNumber(word);
  if (!number || *number < 0 || *number > 0xFF)
    return TrFormat("'%s' is neither none nor an instruction byte", {word});
  area.ReadInstruction = *number;
  return std::nullopt;
}

}  // namespace

AreaKind AreaKindOf(std::string_view type) {
  for (const AreaKindWord& entry : kAreaKindWords)
    if (entry.word == type) return entry.kind;
  // Parts with several configuration words or bytes name each by its number ("CONFIG1", "CONFIG4L"):
  // they are settings areas like the one "CONFIG" word, read first when --set changes some of their bits.
  constexpr std::string_view kConfig = "CONFIG";
  if (type.size() > kConfig.size() && type.substr(0, kConfig.size()) == kConfig &&
      type[kConfig.size()] >= '1' && type[kConfig.size()] <= '9')
    return AreaKind::akConfig;
  return AreaKind::akOther;
}

std::string_view AreaTypeWord(AreaKind kind) {
  for (const AreaKindWord& entry : kAreaKindWords)
    if (entry.kind == kind) return entry.word;
  return {};
}

GridSetup ApplyAreaToGrid(const TAreaData& area) {
  GridSetup setup;
  if (area.Kind == AreaKind::akCode)
    setup.target = GridSetup::Target::kCode;
  else if (area.Kind == AreaKind::akEeprom)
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
  // The erased value first: the cells the image grows by are this chip's erased cells, not the last one's.
  image.SetDefaultData(setup.DefaultData);
  image.SetDataSize(setup.CellSize);
  image.SetDataCount(setup.DataCount);
}

std::optional<DescriptionError> ReadAreas(const DeviceCatalogue& catalogue, const std::string& section_name,
                                          TAreasData& areas) {
  const DeviceCatalogue::Section* section = catalogue.FindSection(section_name);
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
    if (area.Caption.empty()) return DescriptionError{content_key, Tr("The area has no caption")};
    const std::string read_key = Key("Area_", n, "_read");
    if (auto message = TakeAreaRead(catalogue.ReadString(section, read_key), area))
      return DescriptionError{read_key, *message};
    const std::string data_key = Key("Area_", n, "_data");
    const std::string data = catalogue.ReadString(section, data_key);
    if (!data.empty()) {
      const auto fields = SplitWords(data, ',');
      const std::vector<std::string_view> views(fields.begin(), fields.end());
      if (auto message = TakeAreaData(views, area)) return DescriptionError{data_key, *message};
    }
    areas.push_back(std::move(area));
  }
}

std::optional<DescriptionError> ReadParams(const DeviceCatalogue& catalogue, const std::string& section_name,
                                           TNodesData& nodes) {
  const DeviceCatalogue::Section* section = catalogue.FindSection(section_name);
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

namespace {

// The words of a value as views (at most out.size() kept); returns how many there are.
std::size_t WordViews(std::string_view text, char delimiter, std::span<std::string_view> out) {
  std::size_t count = 0, pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == delimiter) ++pos;
    if (pos >= text.size()) break;
    std::size_t end = text.find(delimiter, pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(pos, end - pos);
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    if (count < out.size()) out[count] = word;
    ++count;
    pos = end;
  }
  return count;
}

// Builds "Area_1_data"-like keys in a buffer without allocating: "%d" is replaced by n, then by k.
std::string_view KeyOf(char (&buffer)[64], const char* format, int n, int k = 0) {
  std::size_t length = 0;
  int numbers[2] = {n, k};
  int next = 0;
  for (const char* f = format; *f != '\0' && length < 40; ++f) {
    if (f[0] == '%' && f[1] == 'd') {
      char digits[12];
      int count = 0;
      unsigned v = static_cast<unsigned>(numbers[next++ & 1]);
      do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v != 0);
      while (count > 0) buffer[length++] = digits[--count];
      ++f;
    } else {
      buffer[length++] = *f;
    }
  }
  return {buffer, length};
}

std::optional<DescriptionError> CheckIcon(std::string_view text, std::string_view key) {
  if (!text.empty() && !ParseCatalogueNumber(text))
    return DescriptionError{std::string(key), TrFormat("'%s' is not a valid integer value", {text})};
  return std::nullopt;
}

}  // namespace

std::optional<DescriptionError> CheckDescription(const DeviceCatalogue& catalogue, const std::string& name) {
  const DeviceCatalogue::Section* section = catalogue.FindSection("Chip " + name);
  if (section == nullptr) return std::nullopt;
  char key[64];
  std::array<std::string_view, 6> words;
  for (int n = 1;; ++n) {
    const std::string_view content = catalogue.ReadView(section, KeyOf(key, "Area_%d_content", n));
    if (content.empty()) break;
    if (WordViews(content, '|', words) == 0 || words[0].empty())
      return DescriptionError{std::string(KeyOf(key, "Area_%d_content", n)), Tr("The area has no caption")};
    TAreaData area;
    if (auto message = TakeAreaRead(catalogue.ReadView(section, KeyOf(key, "Area_%d_read", n)), area))
      return DescriptionError{std::string(KeyOf(key, "Area_%d_read", n)), *message};
    const std::string_view data = catalogue.ReadView(section, KeyOf(key, "Area_%d_data", n));
    if (data.empty()) continue;
    const std::size_t count = WordViews(data, ',', words);
    const std::string data_key(KeyOf(key, "Area_%d_data", n));
    if (count > words.size()) return DescriptionError{data_key, ERangeError().what()};
    if (auto message = TakeAreaData(std::span(words.data(), count), area))
      return DescriptionError{data_key, *message};
  }
  for (int n = 1;; ++n) {
    if (catalogue.ReadView(section, KeyOf(key, "Param_%d_content", n)).empty()) break;
    std::string_view k = KeyOf(key, "Param_%d_icon", n);
    if (auto error = CheckIcon(catalogue.ReadView(section, k), k)) return error;
    for (int c = 1;; ++c) {
      if (catalogue.ReadView(section, KeyOf(key, "Param_%d_choice%d", n, c)).empty()) break;
      k = KeyOf(key, "Param_%d_choice%d_icon", n, c);
      if (auto error = CheckIcon(catalogue.ReadView(section, k), k)) return error;
      k = KeyOf(key, "Param_%d_choice%d_data", n, c);
      if (WordViews(catalogue.ReadView(section, k), ',', words) > 5)
        return DescriptionError{std::string(k), ERangeError().what()};
    }
  }
  if (auto message = BadSignature(catalogue.ReadView(section, "Signature")))
    return DescriptionError{"Signature", *message};
  return std::nullopt;
}

std::optional<DescriptionError> ReadDescription(const DeviceCatalogue& catalogue, const std::string& name,
                                                DeviceDescription& description) {
  description.Name = name;
  description.Section = "Chip " + name;
  description.InitClass = catalogue.ReadString(description.Section, "InitClass");
  description.ItemCaption = catalogue.ReadString(description.Section, "ItemCaption");
  description.Signature.clear();
  description.Areas.clear();
  description.Nodes.clear();
  if (auto error = ReadAreas(catalogue, description.Section, description.Areas)) return error;
  if (auto error = ReadParams(catalogue, description.Section, description.Nodes)) return error;
  std::string signature = catalogue.ReadString(description.Section, "Signature");
  if (auto message = BadSignature(signature)) return DescriptionError{"Signature", *message};
  for (char& c : signature) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  description.Signature = std::move(signature);
  return std::nullopt;
}

}  // namespace zembrix
