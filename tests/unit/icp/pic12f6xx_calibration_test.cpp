// The PIC12F629/675's factory calibration against their chip model, whose bulk erase clears the
// oscillator calibration word at 3FFh and the band-gap bits 13:12 of the configuration word as the part
// does: every routine that erases keeps both unless the user chooses otherwise, and one that cannot read
// a calibration refuses before it erases anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "devices/families/pic_icp.h"
#include "icp_fixture.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

using Pic = icp_test::OpenedDevice<PicIcpCore, Pic16IcspChip>;

constexpr std::int32_t kCalibrationWord = 0x3FF;
constexpr std::uint16_t kOsccal = 0x3454;   // RETLW 54h: not the model's factory value, so a fresh one shows
constexpr std::uint16_t kBandGap = 0x1000;  // BG 01
constexpr std::uint16_t kBandGapBits = 0x3000;

const std::string& Catalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_pic12f6xx.chp");
  return text;
}

// A clock for the chip that moves by the routine's waits, so that a thousand cycles take no real time.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
};

// An old program everywhere, this chip's own calibration, and a firmware of four words in an otherwise
// erased image.
void Prepare(Pic& pic, FakeTime& time) {
  pic.chip->SetClock([&time] { return time.now; });
  pic.device->Sleep = [&time](std::chrono::milliseconds ms) { time.now += ms; };
  for (std::int32_t p = 0; p <= kCalibrationWord; ++p) pic.code.SetCellValue(p, 0x3FFF);
  for (std::int32_t p = 0; p < 0x40; ++p) pic.chip->SetCodeWord(p, 0x0AAA);
  pic.chip->SetCodeWord(kCalibrationWord, kOsccal);
  pic.chip->SetConfigWord(static_cast<std::uint16_t>(0x01FF | kBandGap));
  for (std::int32_t p = 0; p < 4; ++p) pic.code.SetCellValue(p, static_cast<std::uint16_t>(0x2800 + p));
}

struct Case {
  const char* what;
  DeviceOperation operation;
  std::initializer_list<const char*> areas;
  bool erase_first = true;  // the Write's "Erase before write"
};

// Every operation that overwrites the calibration word or bits.
const Case kOverwritingOperations[] = {
    {"Write of program memory and configuration", DeviceOperation::opWrite, {"CODE", "CONFIG"}},
    {"Write of program memory alone (the erase also clears the configuration)",
     DeviceOperation::opWrite,
     {"CODE"}},
    {"Write of program memory without the erase (each word is erased as it is written)",
     DeviceOperation::opWrite,
     {"CODE", "CONFIG"},
     false},
    {"Write of the configuration word alone", DeviceOperation::opWrite, {"CONFIG"}},
    {"Erase", DeviceOperation::opErase, {}},
};

bool WritesProgram(const Case& c) {
  return std::find(c.areas.begin(), c.areas.end(), std::string_view("CODE")) != c.areas.end();
}
bool WritesConfig(const Case& c) {
  return std::find(c.areas.begin(), c.areas.end(), std::string_view("CONFIG")) != c.areas.end();
}

void Configure(Pic& pic, const Case& c) {
  pic.device->SetEraseBeforeWrite(c.erase_first);
  pic.Tick(c.areas);
}

TEST(Pic12F6xxCalibration, EveryOperationKeepsTheOscillatorWordAndTheBandGapBits) {
  for (const char* part : {"PIC12F629_ICP", "PIC12F675_ICP"}) {
    for (const Case& c : kOverwritingOperations) {
      SCOPED_TRACE(std::string(part) + ": " + c.what);
      Pic pic(Catalogue(), part);
      ASSERT_NE(pic.device, nullptr);
      ASSERT_EQ(pic.device->KeepCalibration(), std::optional<bool>(true));
      FakeTime time;
      Prepare(pic, time);
      Configure(pic, c);
      ASSERT_EQ(pic.Run(c.operation), std::nullopt);
      EXPECT_EQ(pic.chip->CodeWord(kCalibrationWord), kOsccal);
      EXPECT_EQ(pic.chip->ConfigWord() & kBandGapBits, kBandGap);
      EXPECT_EQ(pic.chip->CodeWord(4),
                WritesProgram(c) || c.operation == DeviceOperation::opErase ? 0x3FFF : 0x0AAA);
      if (c.operation != DeviceOperation::opWrite || !WritesProgram(c)) continue;
      EXPECT_EQ(pic.chip->CodeWord(1), 0x2801);
      // The image and the tree took the chip's calibration, so the Verify after the Write finds it.
      EXPECT_EQ(pic.code.CellValue(kCalibrationWord), kOsccal);
      EXPECT_EQ(pic.ParamText("BG"), "Band-gap calibration (kept across erase): 01");
      pic.device->ArmVerifyAfterWrite();
      ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
      EXPECT_TRUE(pic.device->Errors().empty()) << pic.device->Errors().front();
    }
  }
}

TEST(Pic12F6xxCalibration, OverwritingWritesTheImageAndTheParameterOrLeavesThemErased) {
  for (const Case& c : kOverwritingOperations) {
    SCOPED_TRACE(c.what);
    Pic pic(Catalogue(), "PIC12F675_ICP");
    ASSERT_NE(pic.device, nullptr);
    FakeTime time;
    Prepare(pic, time);
    pic.device->SetKeepCalibration(false);
    pic.code.SetCellValue(kCalibrationWord, 0x3490);  // a calibration measured again, put in the image
    pic.Select("BG", "10");
    Configure(pic, c);
    ASSERT_EQ(pic.Run(c.operation), std::nullopt);
    const bool erased = c.operation == DeviceOperation::opErase || (WritesProgram(c) && c.erase_first);
    EXPECT_EQ(pic.chip->CodeWord(kCalibrationWord), WritesProgram(c) ? 0x3490 : erased ? 0x3FFF : kOsccal);
    EXPECT_EQ(pic.chip->ConfigWord() & kBandGapBits, WritesConfig(c) ? 0x2000 : 0x3000);
  }
}

// Code protection reads program memory as 0, and a chip that lost its calibration reads 3FFF there:
// either way the erase would leave it without one, so nothing is erased.
TEST(Pic12F6xxCalibration, ACalibrationWordThatIsNoRetlwStopsTheEraseBeforeItStarts) {
  for (const auto& [what, config, osccal] : {std::tuple{"code-protected", 0x017F, kOsccal},
                                             std::tuple{"calibration lost", 0x01FF, std::uint16_t{0x3FFF}}}) {
    for (const Case& c : kOverwritingOperations) {
      SCOPED_TRACE(std::string(what) + ", " + c.what);
      Pic pic(Catalogue(), "PIC12F629_ICP");
      ASSERT_NE(pic.device, nullptr);
      FakeTime time;
      Prepare(pic, time);
      pic.chip->SetCodeWord(kCalibrationWord, osccal);
      pic.chip->SetConfigWord(static_cast<std::uint16_t>(config | kBandGap));
      if (!WritesProgram(c) && c.operation != DeviceOperation::opErase) continue;  // reads only the bits
      Configure(pic, c);
      const std::optional<std::string> error = pic.Run(c.operation);
      ASSERT_TRUE(error.has_value());
      EXPECT_NE(error->find("The oscillator calibration at 3FFh reads "), std::string::npos) << *error;
      EXPECT_NE(error->find("Nothing was written or erased"), std::string::npos) << *error;
      EXPECT_EQ(pic.chip->CodeWord(4), 0x0AAA);
      EXPECT_EQ(pic.chip->CodeWord(kCalibrationWord), osccal);
      EXPECT_EQ(pic.chip->ConfigWord() & kBandGapBits, kBandGap);
    }
  }
}

}  // namespace
}  // namespace zembrix
