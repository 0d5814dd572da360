// The PIC in-circuit families through the FTDI adapter (the fake libftdi with the chip model on its pins):
// the toolchain's HEX file written, verified and read back through zembrix-cli, on an enhanced mid-range
// part and on a PIC12F675 whose factory calibration the Write and the Erase keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chip_pins.h"
#include "cli_runner.h"
#include "fake_ftdi.h"
#include "files/temp_dir.h"
#include "sim/chips/in_circuit_factory.h"
#include "sim/chips/pic16_icsp_chip.h"
#include "sim/chips/pic_enhanced_chip.h"
#include "timing/loop_time.h"

namespace zembrix {
namespace {

// What gpasm makes of tests/fixtures/pic16f1/firmware.asm for the PIC12F1822 with -D EEPROM.
constexpr const char* kFirmware =
    ":020000040000FA\n:020000000528D1\n:08000800090055308C000728A7\n:0A008000683465346C346C346F345E\n"
    ":020000040001F9\n:080000000100020003000400EE\n:02000E00C43FED\n:02001000FF3EB1\n"
    ":0AE00000010002000300410042008D\n:00000001FF\n";

TEST(FtdiPic16F1, TheToolchainFileGoesToTheChipAndVerifies) {
  SetLoopTimeUs(1000.0);
  fake_ftdi::Reset();
  auto chip = std::dynamic_pointer_cast<PicEnhancedChip>(
      MakeInCircuitChip("TfrmMICROCHIP_PIC16F1_ICP", "PIC12F1822_ICP"));
  ASSERT_NE(chip, nullptr);
  auto pins =
      std::make_shared<fake_ftdi::ChipPins>(chip, DefaultWiring(IcpProtocol::kPic16), IcpProtocol::kPic16, 0);
  fake_ftdi::Device device;
  device.serial = "PIC16F1";
  device.target = pins;
  fake_ftdi::Plug(device);

  const zembrix::testing::TempDir scratch;  // its own directory: runs of other builds may be under way
  const std::filesystem::path& dir = scratch.Path();
  const std::string firmware = (dir / "firmware.hex").string();
  std::ofstream(firmware) << kFirmware;
  const std::vector<std::string> common = {"--device",    "PIC12F1822_ICP",      "--port", "ftdi:PIC16F1",
                                           "--catalogue", ZEMBRIX_CATALOGUE_DIR, "-q"};
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.end(), common.begin(), common.end());
    return words;
  };
  Cli cli;
  ASSERT_EQ(cli.Run(with({"write", "--code", firmware})), 0) << cli.stderr_text;
  EXPECT_EQ(chip->CodeWord(0), 0x2805);
  EXPECT_EQ(chip->CodeWord(0x44), 0x346F);
  EXPECT_EQ(chip->ConfigWord(0), 0x3FC4);
  EXPECT_EQ(chip->ConfigWord(1), 0x3EFF);
  EXPECT_EQ(chip->IdWord(3), 0x0004);
  EXPECT_EQ(chip->DataByte(4), 0x42);
  EXPECT_EQ(pins->ClockAndDataTogether(), 0u);
  EXPECT_EQ(cli.Run(with({"verify", "--code", firmware})), 0) << cli.stderr_text;
  chip->SetDataByte(0, 0x00);
  EXPECT_EQ(cli.Run(with({"verify", "--code", firmware})), 3) << cli.stderr_text;
  fake_ftdi::Reset();
}

// What gpasm makes of tests/fixtures/pic12f6xx/firmware.asm for the PIC12F675.
constexpr const char* kPic12F675Firmware =
    ":020000040000FA\n:020000000428D2\n:080008008316FF239000831210\n:020010000828BE\n"
    ":084000000100020003000400AE\n:02400E00A43FCD\n:064200001200340056001C\n:00000001FF\n";

TEST(FtdiPic12F6xx, TheToolchainFileGoesToTheChipAndTheCalibrationStays) {
  SetLoopTimeUs(1000.0);
  fake_ftdi::Reset();
  auto chip =
      std::dynamic_pointer_cast<Pic16IcspChip>(MakeInCircuitChip("TfrmMICROCHIP_PIC_ICP", "PIC12F675_ICP"));
  ASSERT_NE(chip, nullptr);
  const std::uint16_t factory = chip->CodeWord(0x3FF);
  const std::uint16_t band_gap = chip->ConfigWord() & 0x3000;
  auto pins =
      std::make_shared<fake_ftdi::ChipPins>(chip, DefaultWiring(IcpProtocol::kPic16), IcpProtocol::kPic16, 0);
  fake_ftdi::Device device;
  device.serial = "PIC12F675";
  device.target = pins;
  fake_ftdi::Plug(device);

  const zembrix::testing::TempDir scratch;  // its own directory: runs of other builds may be under way
  const std::filesystem::path& dir = scratch.Path();
  const std::string firmware = (dir / "firmware.hex").string();
  std::ofstream(firmware) << kPic12F675Firmware;
  const std::vector<std::string> common = {"--device",    "PIC12F675_ICP",       "--port", "ftdi:PIC12F675",
                                           "--catalogue", ZEMBRIX_CATALOGUE_DIR, "-q"};
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.end(), common.begin(), common.end());
    return words;
  };
  Cli cli;
  ASSERT_EQ(cli.Run(with({"write", "--code", firmware})), 0) << cli.stderr_text;
  EXPECT_EQ(chip->CodeWord(0), 0x2804);
  EXPECT_EQ(chip->CodeWord(0x3FF), factory);
  EXPECT_EQ(chip->ConfigWord(), 0x01A4 | band_gap);  // INTRCIO, WDT and BOD off, PWRT on
  EXPECT_EQ(chip->IdWord(3), 0x0004);
  EXPECT_EQ(chip->DataByte(2), 0x56);
  EXPECT_EQ(pins->ClockAndDataTogether(), 0u);
  EXPECT_EQ(cli.Run(with({"verify", "--code", firmware})), 0) << cli.stderr_text;
  ASSERT_EQ(cli.Run(with({"erase"})), 0) << cli.stderr_text;
  EXPECT_EQ(chip->CodeWord(0), 0x3FFF);
  EXPECT_EQ(chip->CodeWord(0x3FF), factory);
  EXPECT_EQ(chip->ConfigWord() & 0x3000, band_gap);
  fake_ftdi::Reset();
}

}  // namespace
}  // namespace zembrix
