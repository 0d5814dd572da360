// The lines of a verify difference listing: one text line per difference between the memory images (or
// the parameter tree) and the chip, with at most ten lines per area followed by "More errors ...".
// Shared by every family that verifies; the listing window only shows the lines built here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembrix {

inline constexpr std::string_view kMoreErrorsLine = "More errors ...";
// Differences listed per area before the limit line replaces the rest.
inline constexpr int kAreaDifferenceLimit = 10;

// "<caption>   Addres: 0012  Source: 3FFF <> Chip: 2834" (word form, width above 8 bits) or the byte form
// with two-digit values (width 8 or less). Values are masked to the digits shown.
std::string AreaDifferenceLine(std::string_view caption, int width, std::uint32_t word_address,
                               std::uint32_t source, std::uint32_t chip);
// "<area type>   Source: 00FF <> Chip: 00F0" for CONFIG, LOCKBITS and FUSES values.
std::string ValueDifferenceLine(std::string_view area_type, std::uint32_t source, std::uint32_t chip);
// "ID       Source: <expected> <> Chip: <chip id>"; the chip id is given as its hex text.
std::string IdDifferenceLine(std::string_view expected, std::string_view chip_id);

// Differences of one area that the limit leaves out of the listing.
inline int UnlistedBeyondLimit(int count) {
  return count > kAreaDifferenceLimit ? count - kAreaDifferenceLimit : 0;
}
// All differences a listing stands for: its difference lines plus those the limit left out.
inline std::int64_t DifferenceTotal(const std::vector<std::string>& listing, std::int64_t unlisted) {
  std::int64_t total = unlisted;
  for (const std::string& line : listing)
    if (line != kMoreErrorsLine) ++total;
  return total;
}

// The line above a listing: "12 differences" ("1 difference").
std::string DifferenceTotalLine(std::int64_t total);
// The listing as a text to copy or save: the total line, then every line, each ended by a line end.
std::string ListingText(const std::vector<std::string>& listing, std::int64_t total);

// Collects the differences of one area into the listing, keeping the per-area limit. When it goes, the
// differences left out are added to *unlisted (if given), so that a total can still be told.
class AreaDifferences {
 public:
  AreaDifferences(std::vector<std::string>& listing, std::string caption, int width,
                  std::int64_t* unlisted = nullptr)
      : listing_(listing), caption_(std::move(caption)), width_(width), unlisted_(unlisted) {}
  ~AreaDifferences() {
    if (unlisted_ != nullptr) *unlisted_ += UnlistedBeyondLimit(count_);
  }
  AreaDifferences(const AreaDifferences&) = delete;
  AreaDifferences& operator=(const AreaDifferences&) = delete;

  void Add(std::uint32_t word_address, std::uint32_t source, std::uint32_t chip);
  // Differences seen so far, the ones past the limit included.
  int Count() const { return count_; }

 private:
  std::vector<std::string>& listing_;
  std::string caption_;
  int width_;
  std::int64_t* unlisted_;
  int count_ = 0;
};

// Compares the bytes read from the chip with the image's bytes, cell by cell in address order (a cell is
// one byte for widths up to 8, else two bytes, high byte first), and lists the cells that differ under
// `mask` (the area's width mask). Image bytes past the end of `source` read as the fill pattern
// `source_fill` (high byte at even, low byte at odd indexes), as the image itself gives them.
// Returns the number of differing cells.
int CompareAreaCells(std::vector<std::string>& listing, std::string_view caption, int width,
                     std::span<const std::uint8_t> source, std::uint16_t source_fill,
                     std::span<const std::uint8_t> chip, std::uint16_t mask);

// Blank check: lists the cells of `chip` that differ from the erased pattern `erased` under `mask`, as
// differences against it. Returns the number of such cells.
int CompareAreaWithErased(std::vector<std::string>& listing, std::string_view caption, int width,
                          std::span<const std::uint8_t> chip, std::uint16_t erased, std::uint16_t mask);

}  // namespace zembrix
