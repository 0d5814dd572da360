// Builds the verify difference lines and applies the per-area limit.
#include "devices/verify_listing.h"

#include <cstdio>

#include "text/translate.h"

namespace zembrix {

namespace {

std::string Format(const char* format, auto... values) {
  char text[96];
  const int length = std::snprintf(text, sizeof text, format, values...);
  return std::string(text, length < 0 ? 0 : static_cast<std::size_t>(length));
}

bool IsWordWidth(int width) {
  return width > 8;
}

std::uint8_t FillByte(std::uint16_t pattern, std::size_t index) {
  return index % 2 == 0 ? static_cast<std::uint8_t>(pattern >> 8) : static_cast<std::uint8_t>(pattern);
}

std::uint16_t CellAt(std::span<const std::uint8_t> bytes, std::uint16_t fill, std::size_t index, bool word) {
  auto byte = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : FillByte(fill, i); };
  if (!word) return byte(index);
  return static_cast<std::uint16_t>(byte(index) << 8 | byte(index + 1));
}

}  // namespace

std::string AreaDifferenceLine(std::string_view caption, int width, std::uint32_t word_address,
                               std::uint32_t source, std::uint32_t chip) {
  std::string line(caption);
  line += "   ";
  if (IsWordWidth(width)) {
    line += Format(Tr("Addres: %4.4X  Source: %4.4X <> Chip: %4.4X"), word_address & 0xFFFFu,
                   source & 0xFFFFu, chip & 0xFFFFu);
  } else {
    line += Format(Tr("Addres: %4.4X  Source: %2.2X <> Chip: %2.2X"), word_address & 0xFFFFu, source & 0xFFu,
                   chip & 0xFFu);
  }
  return line;
}

std::string ValueDifferenceLine(std::string_view area_type, std::uint32_t source, std::uint32_t chip) {
  std::string line(area_type);
  line += " ";
  line += Format("  Source: %4.4X <> Chip: %4.4X", source & 0xFFFFu, chip & 0xFFFFu);
  return line;
}

std::string IdDifferenceLine(std::string_view expected, std::string_view chip_id) {
  std::string line = "ID       Source: ";
  line += expected;
  line += " <> Chip: ";
  line += chip_id;
  return line;
}

std::string DifferenceTotalLine(std::int64_t total) {
  return TrCounted("%s difference", "%s differences", total);
}

std::string ListingText(const std::vector<std::string>& listing, std::int64_t total) {
  std::string text = DifferenceTotalLine(total) + "\n";
  for (const std::string& line : listing) text += line + "\n";
  return text;
}

void AreaDifferences::Add(std::uint32_t word_address, std::uint32_t source, std::uint32_t chip) {
  if (count_ == kAreaDifferenceLimit) {
    listing_.emplace_back(kMoreErrorsLine);
  } else if (count_ < kAreaDifferenceLimit) {
    listing_.push_back(AreaDifferenceLine(caption_, width_, word_address, source, chip));
  }
  ++count_;
}

int CompareAreaCells(std::vector<std::string>& listing, std::string_view caption, int width,
                     std::span<const std::uint8_t> source, std::uint16_t source_fill,
                     std::span<const std::uint8_t> chip, std::uint16_t mask) {
  const bool word = IsWordWidth(width);
  const std::size_t step = word ? 2 : 1;
  AreaDifferences differences(listing, std::string(caption), width);
  // The chip side has no fill of its own: a trailing odd byte of a word area is compared as read.
  for (std::size_t index = 0, address = 0; index < chip.size(); index += step, ++address) {
    const std::uint16_t chip_cell = CellAt(chip, 0xFFFF, index, word);
    const std::uint16_t source_cell = CellAt(source, source_fill, index, word);
    if ((chip_cell & mask) != (source_cell & mask)) {
      differences.Add(static_cast<std::uint32_t>(address), source_cell & mask, chip_cell & mask);
    }
  }
  return differences.Count();
}

int CompareAreaWithErased(std::vector<std::string>& listing, std::string_view caption, int width,
                          std::span<const std::uint8_t> chip, std::uint16_t erased, std::uint16_t mask) {
  return CompareAreaCells(listing, caption, width, {}, erased, chip, mask);
}

}  // namespace zembrix
