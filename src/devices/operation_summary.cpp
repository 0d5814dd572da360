// Result lines, refusals, questions and stored ticks around a device operation.
#include "devices/operation_summary.h"

#include <algorithm>
#include <cstdio>

#include "devices/device_core.h"
#include "devices/operation_runner.h"
#include "devices/parameters.h"
#include "devices/protocol.h"
#include "text/translate.h"

namespace zembrix {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds < 0 ? 0.0 : seconds);
  return TrFormat("%s s", {text});
}

bool IsMemoryArea(const TAreaData& area) {
  return area.AreaType == "CODE" || area.AreaType == "EEPROM";
}

}  // namespace

std::vector<AreaAmount> AmountsOf(const TAreasData& areas, const std::vector<std::size_t>& ticked) {
  std::vector<AreaAmount> amounts;
  for (std::size_t i : ticked) {
    if (i >= areas.size()) continue;
    const TAreaData& area = areas[i];
    AreaAmount amount{area.Caption, std::nullopt};
    if (IsMemoryArea(area) && area.EndAddr >= area.StartAddr)
      amount.bytes = (std::int64_t{area.EndAddr} - area.StartAddr + 1) * AreaCellBytes(area);
    amounts.push_back(std::move(amount));
  }
  return amounts;
}

std::string OperationSummary(DeviceOperation operation, const std::vector<AreaAmount>& areas, double seconds,
                             std::int64_t differences) {
  const OperationRow& row = OperationRowOf(operation);
  if (row.whole != nullptr) return TrFormat(row.whole, {Seconds(seconds)});
  std::string text = Tr(row.lead);
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (i > 0) text += ", ";
    text += areas[i].caption;
    if (areas[i].bytes) text += " " + TrCounted("%s byte", "%s bytes", *areas[i].bytes);
  }
  text += TrFormat(" in %s", {Seconds(seconds)});
  if (row.outcome == OperationOutcome::kDifferences)
    text += differences == 0 ? std::string(Tr(": no differences"))
                             : ": " + TrCounted("%s difference", "%s differences", differences);
  if (row.outcome == OperationOutcome::kNotBlankCells)
    text += differences == 0 ? std::string(Tr(": blank"))
                             : TrFormat(": %s not blank", {TrCounted("%s cell", "%s cells", differences)});
  return text;
}

std::int64_t ImageDataExtent(const MemoryImage& image, bool exchanged) {
  std::int64_t extent = 0;
  image.Store().Read(0, image.Store().size(),
                     [&](std::size_t at, const std::uint8_t* bytes, std::size_t length, bool erased) {
                       // A page never written holds one pattern throughout: its first pair tells whether that
                       // is the fill.
                       const auto first = static_cast<std::int64_t>(at);
                       if (erased && length >= 2 && bytes[0] == image.FillByte(first) &&
                           bytes[1] == image.FillByte(first + 1))
                         return;
                       for (std::int64_t i = static_cast<std::int64_t>(length); i > 0; --i) {
                         if (bytes[i - 1] != image.FillByte(first + i - 1)) {
                           extent = first + i;
                           return;
                         }
                       }
                     });
  if (!exchanged || extent == 0) return extent;
  // Image byte p is file byte p ^ 1: the file's data ends after the pair's first file byte unless its
  // second (the pair's first image byte) is data too.
  const std::int64_t pair = (extent - 1) & ~std::int64_t{1};
  return image.GetByte(pair) != image.FillByte(pair) ? pair + 2 : pair + 1;
}

std::vector<AreaAmount> DataAmountsOf(const TAreasData& areas, const std::vector<std::size_t>& ticked,
                                      const DeviceHost& host) {
  std::vector<AreaAmount> amounts = AmountsOf(areas, ticked);
  for (std::size_t n = 0; n < amounts.size(); ++n) {
    const TAreaData& area = areas[ticked[n]];
    const ImageDocument* document = area.Kind == AreaKind::akCode     ? host.code
                                    : area.Kind == AreaKind::akEeprom ? host.eeprom
                                                                      : nullptr;
    if (document == nullptr || !amounts[n].bytes) continue;
    // Whole cells: the second byte of a last word counts even when it is erased.
    const std::int64_t cell = AreaCellBytes(area);
    const std::int64_t extent = (ImageDataExtent(document->Image()) + cell - 1) / cell * cell;
    amounts[n].bytes = std::min(*amounts[n].bytes, extent);
  }
  return amounts;
}

std::string CommandSummary(const std::string& device, const std::string& port, const CommandResult& result) {
  std::string areas;
  for (const AreaAmount& area : result.areas) {
    areas += (areas.empty() ? "" : ", ") + area.caption;
    if (area.bytes) areas += " " + TrCounted("%s byte", "%s bytes", *area.bytes);
  }
  const auto differences = [](std::int64_t n) {
    return n == 0 ? std::string(Tr("no differences")) : TrCounted("%s difference", "%s differences", n);
  };
  const OperationRow& row = OperationRowOf(result.operation);
  std::string what =
      row.command_whole != nullptr ? std::string(Tr(row.command_whole)) : TrFormat(row.command_lead, {areas});
  switch (row.outcome) {
    case OperationOutcome::kNone:
      break;
    case OperationOutcome::kReadBack:
      what += ", " + (!result.verify_differences ? std::string(Tr("not verified"))
                      : *result.verify_differences == 0
                          ? std::string(Tr("verified"))
                          : TrFormat("verify found %s", {differences(*result.verify_differences)}));
      break;
    case OperationOutcome::kDifferences:
      what += ", " + differences(result.differences);
      break;
    case OperationOutcome::kNotBlankCells:
      what += ", " + (result.differences == 0
                          ? std::string(Tr("blank"))
                          : TrFormat("%s not blank", {TrCounted("%s cell", "%s cells", result.differences)}));
      break;
  }
  return TrFormat("%s on %s: %s, %s", {device, port, what, Seconds(result.seconds)});
}

std::string FailedSummary(DeviceOperation operation, double seconds, const std::string& failure) {
  std::string text = TrFormat("%s failed after %s", {OperationName(operation), Seconds(seconds)});
  const std::string first_line = failure.substr(0, failure.find_first_of("\r\n"));
  if (!first_line.empty()) text += ": " + first_line;
  return text;
}

std::optional<std::string> NothingTickedText(DeviceOperation operation, std::size_t ticked_count) {
  const char* text = OperationRowOf(operation).nothing_ticked;
  if (ticked_count > 0 || text == nullptr) return std::nullopt;
  return std::string(Tr(text));
}

std::string JoinedCaptions(const std::vector<std::string>& captions) {
  std::string list;
  for (const std::string& caption : captions) list += (list.empty() ? "" : ", ") + caption;
  return list;
}

std::string SkippedText(const std::vector<std::string>& captions) {
  return TrFormat("skipped %s", {JoinedCaptions(captions)});
}

std::string TicksText(const std::vector<bool>& ticks) {
  std::string text;
  for (std::size_t i = 0; i < ticks.size(); ++i)
    if (ticks[i]) text += (text.empty() ? "" : ",") + std::to_string(i + 1);
  return text;
}

std::vector<bool> TicksFromText(std::size_t area_count, const std::optional<std::string>& text) {
  std::vector<bool> all(area_count, true);
  if (!text) return all;
  std::vector<bool> ticks(area_count, false);
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find(',', start);
    if (end == std::string::npos) end = text->size();
    const std::string item = text->substr(start, end - start);
    if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string::npos)
      return all;
    const std::size_t number = std::stoul(item);
    if (number < 1 || number > area_count) return all;
    ticks[number - 1] = true;
    start = end + 1;
  }
  return ticks;
}

}  // namespace zembrix
