// What the front ends say around an operation: result lines, the refusal without ticked areas, the
// questions before destructive steps, and the stored area ticks.
#include "devices/operation_summary.h"
#include "devices/operation_table.h"

#include <gtest/gtest.h>

#include <set>

#include "devices/device_core.h"
#include "devices/parameters.h"

namespace zembrix {
namespace {

const TAreasData kAreas = {
    {"FLASH", "CODE", 0, 0xFFF, 16, ""},
    {"EEPROM", "EEPROM", 0, 0x1FF, 8, ""},
    {"Fuses", "FUSES", 0, 0, 8, ""},
    {"Lock", "LOCKBITS", 0, 0, 8, ""},
    {"Config", "CONFIG", 0x2007, 0x2007, 14, ""},
};

TEST(OperationSummaryTest, ResultLines) {
  const auto memories = AmountsOf(kAreas, {0, 1});
  const auto with_fuses = AmountsOf(kAreas, {0, 2});
  const struct {
    DeviceOperation operation;
    std::vector<AreaAmount> areas;
    double seconds;
    std::int64_t differences;
    const char* text;
  } cases[] = {
      {DeviceOperation::opRead, memories, 0.46, 0, "Read FLASH 8192 bytes, EEPROM 512 bytes in 0.5 s"},
      {DeviceOperation::opWrite, with_fuses, 12.04, 0, "Wrote FLASH 8192 bytes, Fuses in 12.0 s"},
      {DeviceOperation::opVerify, memories, 1, 0,
       "Verified FLASH 8192 bytes, EEPROM 512 bytes in 1.0 s: no differences"},
      {DeviceOperation::opVerify, memories, 1, 1,
       "Verified FLASH 8192 bytes, EEPROM 512 bytes in 1.0 s: 1 difference"},
      {DeviceOperation::opVerify, memories, 1, 1234,
       "Verified FLASH 8192 bytes, EEPROM 512 bytes in 1.0 s: 1234 differences"},
      {DeviceOperation::opBlankCheck, memories, 0.25, 0,
       "Blank check of FLASH 8192 bytes, EEPROM 512 bytes in 0.2 s: blank"},
      {DeviceOperation::opBlankCheck, memories, 0.3, 3,
       "Blank check of FLASH 8192 bytes, EEPROM 512 bytes in 0.3 s: 3 cells not blank"},
      {DeviceOperation::opErase, memories, 0.1, 0, "Erased the chip in 0.1 s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OperationSummary(c.operation, c.areas, c.seconds, c.differences), c.text);
  EXPECT_EQ(FailedSummary(DeviceOperation::opRead, 2.04), "Read failed after 2.0 s");
  EXPECT_EQ(
      FailedSummary(DeviceOperation::opWrite, 0.3, "Is not valid answer from programmer!\r\n3 of 16 values"),
      "Write failed after 0.3 s: Is not valid answer from programmer!");
}

TEST(OperationSummaryTest, NothingTickedStopsAllButErase) {
  EXPECT_EQ(NothingTickedText(DeviceOperation::opRead, 0),
            "Nothing to read: no area is ticked. Tick the areas in the list below the parameters.");
  EXPECT_TRUE(NothingTickedText(DeviceOperation::opWrite, 0).has_value());
  EXPECT_TRUE(NothingTickedText(DeviceOperation::opVerify, 0).has_value());
  EXPECT_TRUE(NothingTickedText(DeviceOperation::opBlankCheck, 0).has_value());
  EXPECT_FALSE(NothingTickedText(DeviceOperation::opErase, 0).has_value());
  EXPECT_FALSE(NothingTickedText(DeviceOperation::opRead, 1).has_value());
}

TEST(OperationSummaryTest, StoredTicks) {
  EXPECT_EQ(TicksText({true, false, true}), "1,3");
  EXPECT_EQ(TicksText({false, false}), "");
  const struct {
    std::optional<std::string> text;
    std::vector<bool> ticks;
  } cases[] = {
      {std::nullopt, {true, true, true}},  // the first time: every area
      {"1,3", {true, false, true}},       {"", {false, false, false}},  {"2", {false, true, false}},
      {"4", {true, true, true}},  // does not fit the areas (the catalogue changed): every area
      {"x,1", {true, true, true}},        {"1,,2", {true, true, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksFromText(3, c.text), c.ticks) << c.text.value_or("(none)");
}

// The operation table: one row per operation, each with its own command word, and every result line of a
// row either names areas or stands alone, on the window's line as on the command line's summary.
TEST(OperationTable, EveryOperationOnceWithTheTextsItsLinesNeed) {
  std::set<std::string> commands;
  for (const DeviceOperation operation :
       {DeviceOperation::opRead, DeviceOperation::opVerify, DeviceOperation::opWrite,
        DeviceOperation::opErase, DeviceOperation::opBlankCheck}) {
    const OperationRow& row = OperationRowOf(operation);
    EXPECT_EQ(row.operation, operation);
    EXPECT_TRUE(commands.insert(row.command).second) << row.command;
    EXPECT_NE(row.lead == nullptr, row.whole == nullptr) << row.name;
    EXPECT_NE(row.command_lead == nullptr, row.command_whole == nullptr) << row.name;
    EXPECT_EQ(row.lead == nullptr, row.nothing_ticked == nullptr) << row.name;
  }
  EXPECT_EQ(Operations().size(), commands.size());
}

}  // namespace
}  // namespace zembrix
