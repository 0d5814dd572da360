// zembrix-cli on an FTDI adapter (the fake libftdi with the chip model on its pins): "ports" lists the
// device, write and verify reach the chip through ftdi:SERIAL with another wiring and the cable's
// inversion, and bad adapter options are usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chip_pins.h"
#include "cli_runner.h"
#include "fake_ftdi.h"
#include "files/temp_dir.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/in_circuit_factory.h"
#include "sim/chips/pic18_icsp_chip.h"
#include "timing/loop_time.h"

namespace zembrix {
namespace {

TEST(FtdiCli, PortsListsTheDeviceAndWriteAndVerifyReachTheChip) {
  SetLoopTimeUs(1000.0);
  fake_ftdi::Reset();
  const IcpWiring wiring =
      *ParseWiring("VPP=DTR CLOCK=TXD DATAOUT=RTS DATAIN=RI", DefaultWiring(IcpProtocol::kAvr));
  auto chip =
      std::dynamic_pointer_cast<AvrPageChip>(MakeInCircuitChip("TfrmATMEL_AVR_PAGE_ICP", "ATmega328P_ICP"));
  ASSERT_NE(chip, nullptr);
  auto pins = std::make_shared<fake_ftdi::ChipPins>(chip, wiring, IcpProtocol::kAvr, 0xFF);
  fake_ftdi::Device device;
  device.serial = "A50285BI";
  device.target = pins;
  const std::size_t ftdi = fake_ftdi::Plug(device);

  Cli cli;
  ASSERT_EQ(cli.Run({"ports"}), 0) << cli.stderr_text;
  EXPECT_NE(cli.stdout_text.find("ftdi:A50285BI  FT232R USB UART (FTDI)\n"), std::string::npos)
      << cli.stdout_text;

  const zembrix::testing::TempDir scratch;  // its own directory: runs of other builds may be under way
  const std::filesystem::path& dir = scratch.Path();
  const std::string firmware = (dir / "firmware.bin").string();
  {
    std::ofstream out(firmware, std::ios::binary);
    for (int i = 0; i < 300; ++i) out.put(static_cast<char>(i * 7 + 3));
  }
  const std::vector<std::string> adapter = {"--port",
                                            "ftdi:A50285BI",
                                            "--wiring",
                                            "VPP=DTR CLOCK=TXD DATAOUT=RTS DATAIN=RI",
                                            "--ftdi-invert",
                                            "0xFF",
                                            "--catalogue",
                                            ZEMBRIX_CATALOGUE_DIR,
                                            "-q"};
  auto with = [&](std::vector<std::string> words) {
    words.insert(words.end(), adapter.begin(), adapter.end());
    return words;
  };
  ASSERT_EQ(cli.Run(with({"write", "--device", "ATmega328P_ICP", "--code", firmware})), 0) << cli.stderr_text;
  // The image's bytes are the words' low byte first, as the toolchain's binary files hold them.
  EXPECT_EQ(chip->FlashWord(0), (3 + 7) << 8 | 3);
  EXPECT_EQ(chip->FlashWord(149), ((299 * 7 + 3) & 0xFF) << 8 | ((298 * 7 + 3) & 0xFF));
  EXPECT_EQ(pins->ClockAndDataTogether(), 0u);
  ASSERT_EQ(cli.Run(with({"verify", "--device", "ATmega328P_ICP", "--code", firmware})), 0)
      << cli.stderr_text;
  chip->SetFlashWord(10, 0x0000);
  EXPECT_EQ(cli.Run(with({"verify", "--device", "ATmega328P_ICP", "--code", firmware})), 3)
      << cli.stderr_text;
  EXPECT_TRUE(fake_ftdi::LogOf(ftdi).kernel_driver);  // given back after each run

  struct Bad {
    std::vector<std::string> words;
    const char* error;
  };
  const Bad bad[] = {
      {{"--wiring", "SCK=RTS"}, "--wiring SCK=RTS: \"SCK\" names no pin"},
      {{"--ftdi-invert", "0x100"}, "--ftdi-invert 0x100 is not a mask of D0..D7 (0 to 0xFF)"},
      {{"--bit-clock", "10"}, "--bit-clock 10 is not a pin-state rate from 1000 to 3000000 per second"},
  };
  for (const Bad& b : bad) {
    std::vector<std::string> words = {"verify", "--device",      "ATmega328P_ICP",
                                      "--port", "ftdi:A50285BI", "--code",
                                      firmware, "--catalogue",   ZEMBRIX_CATALOGUE_DIR};
    words.insert(words.end(), b.words.begin(), b.words.end());
    EXPECT_EQ(cli.Run(words), 2);
    EXPECT_NE(cli.stderr_text.find(b.error), std::string::npos) << cli.stderr_text;
  }
  fake_ftdi::Reset();
}

// A PIC18 takes gpasm's firmware through the FTDI adapter on the PIC wiring and an inverting cable: the
// key, the table writes and the held programming clocks all reach the chip model.
TEST(FtdiCli, APic18TakesItsToolchainFirmwareThroughTheAdapter) {
  SetLoopTimeUs(1000.0);
  fake_ftdi::Reset();
  auto chip = std::dynamic_pointer_cast<Pic18IcspChip>(
      MakeInCircuitChip("TfrmMICROCHIP_PIC18_ICP", "PIC18F45K50_ICP"));
  ASSERT_NE(chip, nullptr);
  auto pins = std::make_shared<fake_ftdi::ChipPins>(chip, DefaultWiring(IcpProtocol::kPic16),
                                                    IcpProtocol::kPic16, 0xFF);
  fake_ftdi::Device device;
  device.serial = "P18";
  device.target = pins;
  fake_ftdi::Plug(device);
  const zembrix::testing::TempDir scratch;  // its own directory: runs of other builds may be under way
  const std::filesystem::path& dir = scratch.Path();
  const std::string firmware = (dir / "fw.hex").string();
  const std::string assemble = "gpasm -p p18f45k50 -o " + firmware + " " + ZEMBRIX_SOURCE_DIR +
                               "/tests/e2e/firmware/pic18_firmware.asm > /dev/null";
  ASSERT_EQ(std::system(assemble.c_str()), 0);
  const std::vector<std::string> words = {"--device",
                                          "PIC18F45K50_ICP",
                                          "--port",
                                          "ftdi:P18",
                                          "--ftdi-invert",
                                          "0xFF",
                                          "--catalogue",
                                          ZEMBRIX_CATALOGUE_DIR,
                                          "--code",
                                          firmware,
                                          "-q"};
  auto command = [&](const char* verb) {
    std::vector<std::string> all{verb};
    all.insert(all.end(), words.begin(), words.end());
    return all;
  };
  Cli cli;
  ASSERT_EQ(cli.Run(command("write")), 0) << cli.stderr_text;
  EXPECT_EQ(chip->CodeByte(0x100), 0x55);
  EXPECT_EQ(chip->EepromByte(0), 'E');
  EXPECT_EQ(chip->IdByte(0), 0x12);
  EXPECT_EQ(chip->ConfigByte(3) & 0x03, 0x00);  // WDTEN = OFF
  EXPECT_EQ(pins->ClockAndDataTogether(), 0u);
  chip->SetCodeByte(0x3FF1, 0x00);
  EXPECT_EQ(cli.Run(command("verify")), 3) << cli.stderr_text;
  EXPECT_NE(cli.stdout_text.find("Addres: 3FF1  Source: 02 <> Chip: 00"), std::string::npos)
      << cli.stdout_text;
  fake_ftdi::Reset();
}

}  // namespace
}  // namespace zembrix
