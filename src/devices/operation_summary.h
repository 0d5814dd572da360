// What the front ends say around a device operation: the one-line result of a finished operation (what was
// done, to which areas, how many bytes, how long it took), the refusal when no area is ticked, the
// questions before destructive steps, and the area ticks remembered per device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/description.h"
#include "devices/device_host.h"

namespace zembrix {

enum class DeviceOperation;

// One ticked area as a result line names it: memory areas (CODE, EEPROM) with their size in bytes, the
// value areas (fuses, lock bits, configuration, ID) by caption alone.
struct AreaAmount {
  std::string caption;
  std::optional<std::int64_t> bytes;
};
std::vector<AreaAmount> AmountsOf(const TAreasData& areas, const std::vector<std::size_t>& ticked);

// "Read FLASH 8192 bytes, EEPROM 512 bytes in 0.5 s"; Verify and Blank check add the outcome
// (": no differences", ": 3 differences", ": blank", ": 2 cells not blank"); Erase names no areas.
std::string OperationSummary(DeviceOperation operation, const std::vector<AreaAmount>& areas, double seconds,
                             std::int64_t differences = 0);
// One past the last byte of the image that differs from its fill pattern; 0 for an image of fill only.
// exchanged: the image came from a file with the two bytes of each word the other way round, and the
// extent is counted in that file's positions (an odd-length file's last byte lies one up in the image).
std::int64_t ImageDataExtent(const MemoryImage& image, bool exchanged = false);
// The amounts a Write or Verify of files names: of each ticked memory area the data its image holds (to
// its last byte that is not erased, at most the area), the value areas by caption alone.
std::vector<AreaAmount> DataAmountsOf(const TAreasData& areas, const std::vector<std::size_t>& ticked,
                                      const DeviceHost& host);

// The command line's summary of one finished operation on standard error.
struct CommandResult {
  DeviceOperation operation;
  std::vector<AreaAmount> areas;
  std::optional<std::int64_t> verify_differences;  // a Write read back: what its verify found
  std::int64_t differences = 0;                    // a Verify's or Blank check's
  double seconds = 0;
};
// "ATmega8 on /dev/ttyUSB0: wrote FLASH 402 bytes, verified, 1.3 s"; "... verified FLASH 402 bytes, 3
// differences, 0.4 s"; "... erased, 0.2 s"; "... blank check of FLASH 8192 bytes, blank, 0.3 s".
std::string CommandSummary(const std::string& device, const std::string& port, const CommandResult& result);

// "Read failed after 0.3 s: Is not answer from programmer!" (the first line of the failure's text, when
// there is one; the failure itself is reported on its own).
std::string FailedSummary(DeviceOperation operation, double seconds, const std::string& failure = {});
// Read, Write, Verify and Blank check need at least one ticked area; the text that says so, or nullopt.
std::optional<std::string> NothingTickedText(DeviceOperation operation, std::size_t ticked_count);

// The questions before destructive steps, by their "Do not ask again" keys: Erase's, and Write's settings
// question for fuse and configuration areas and for lock bits.
inline constexpr const char* kDestructiveQuestionKeys[] = {"Erase", "WriteFuses", "WriteLock"};
// "FUSES, LOCK".
std::string JoinedCaptions(const std::vector<std::string>& captions);
// "skipped FUSES, LOCK": the settings areas the user left out of a Write.
std::string SkippedText(const std::vector<std::string>& captions);

// The area ticks as stored per device: the 1-based numbers of the ticked areas, comma-separated ("1,3"; ""
// for none). Nothing stored (or a text that does not fit the areas) ticks every area.
std::string TicksText(const std::vector<bool>& ticks);
std::vector<bool> TicksFromText(std::size_t area_count, const std::optional<std::string>& text);

}  // namespace zembrix
