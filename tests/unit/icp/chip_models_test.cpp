// The chip models on their own: the factory, state files, and the chip rules the routines cannot show by
// themselves (code protection, sticky protection bits).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/chip_state_file.h"
#include "sim/chips/in_circuit_factory.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("icp-chips-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

TEST(InCircuitFactory, MakesTheNamedPartSizedByTheCatalogueAreas) {
  const std::vector<TAreaData> areas = {{"FLASH", "CODE", 0, 0x7F, 14, "", AreaKind::akCode},
                                        {"EE", "EEPROM", 0, 0xF, 8, "", AreaKind::akEeprom}};
  auto pic = std::dynamic_pointer_cast<Pic16IcspChip>(
      MakeInCircuitChip("TfrmMICROCHIP_PIC_ICP", "PIC16F84A_ICP", areas));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->PartName(), "PIC16F84A");
  EXPECT_EQ(pic->CodeWords(), 128);
  EXPECT_EQ(pic->EepromBytes(), 16);
  auto avr =
      std::dynamic_pointer_cast<AvrSerialChip>(MakeInCircuitChip("TfrmATMEL_AVR_ICP", "AT90S4433_ICP"));
  ASSERT_NE(avr, nullptr);
  EXPECT_EQ(avr->FlashWords(), 2048);
  EXPECT_EQ(avr->EepromBytes(), 256);
  // A name that is no known part gets no made-up chip; other families get none.
  EXPECT_THROW(MakeInCircuitChip("TfrmATMEL_AVR_ICP", "AT90S9999"), std::runtime_error);
  EXPECT_EQ(MakeInCircuitChip("TfrmATMEL_AVR", "AT90S2313"), nullptr);
  EXPECT_TRUE(IsInCircuitFamily("TfrmMICROCHIP_PIC_ICP"));
  EXPECT_FALSE(IsInCircuitFamily("TfrmAtmel_AVR_ICP"));
}

TEST(InCircuitFactory, KeepsTheMemoriesInTheStateFileBetweenRuns) {
  TempDir dir;
  const fs::path file = dir / "pic.state";
  {
    auto chip = std::dynamic_pointer_cast<Pic16IcspChip>(
        MakeInCircuitChip("TfrmMICROCHIP_PIC_ICP", "PIC16F628A_ICP", {}, file));
    chip->SetCodeWord(0x7FF, 0x1234);
    chip->SetDataByte(3, 0x56);
    chip->SetConfigWord(0x3F70);
    chip->SetIdWord(2, 0x000B);
  }  // saved when let go
  auto again = std::dynamic_pointer_cast<Pic16IcspChip>(
      MakeInCircuitChip("TfrmMICROCHIP_PIC_ICP", "PIC16F628A_ICP", {}, file));
  EXPECT_EQ(again->CodeWord(0x7FF), 0x1234);
  EXPECT_EQ(again->DataByte(3), 0x56);
  EXPECT_EQ(again->ConfigWord(), 0x3F70);
  EXPECT_EQ(again->IdWord(2), 0x000B);

  // Another part, a broken file: refused, and the file is left as it is.
  EXPECT_THROW(MakeInCircuitChip("TfrmMICROCHIP_PIC_ICP", "PIC16F84A_ICP", {}, file), std::runtime_error);
  const fs::path broken = dir / "broken.state";
  const std::string truncated = "zembrix-chip 1\npart AT90S2313\nflash 3\n0001 0002\n";
  std::ofstream(broken) << truncated;
  EXPECT_THROW(MakeInCircuitChip("TfrmATMEL_AVR_ICP", "AT90S2313_ICP", {}, broken), std::runtime_error);
  EXPECT_EQ(fs::file_size(broken), truncated.size());
}

TEST(ChipStateFile, RoundTripsAndNamesTheBadLine) {
  const ChipState state{"AT90S1200",
                        {{"flash", {0x0000, 0xFFFF, 0x1234}}, {"signature", {0x1E, 0x90, 0x01}}}};
  EXPECT_EQ(ParseChipState(FormatChipState(state)), state);
  try {
    ParseChipState("zembrix-chip 1\npart X\nflash 2\n12345 0\n");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "chip state, line 4: a cell is not 1 to 4 hexadecimal digits");
  }
  EXPECT_THROW(ParseChipState("something else\n"), std::runtime_error);
}

// Drives the PIC's pins directly: enters programming mode and clocks one command or data frame.
class PicPins {
 public:
  explicit PicPins(Pic16IcspChip& chip) : chip_(chip) {
    Set(false, false, false);
    Set(false, false, true);  // Vpp on with PGC low
  }
  void Command(int command) {
    for (int i = 0; i < 6; ++i) Clock((command >> i) & 1);
  }
  void Data(std::uint16_t word) {
    const unsigned frame = (word & 0x3FFFu) << 1;
    for (int i = 0; i < 16; ++i) Clock(static_cast<int>((frame >> i) & 1));
  }
  std::uint16_t Read() {
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) {
      Set(true, true, true);
      sum |= (chip_.ModemStatus() != 0 ? 1u : 0u) << i;
      Set(false, true, true);
    }
    return static_cast<std::uint16_t>((sum >> 1) & 0x3FFF);
  }

 private:
  void Clock(int bit) {
    Set(true, bit != 0, true);
    Set(false, bit != 0, true);
  }
  void Set(bool clock, bool data, bool vpp) { chip_.OutputLinesChanged({!data, clock, vpp}); }
  Pic16IcspChip& chip_;
};

TEST(Pic16IcspChip, CodeProtectionHidesProgramMemoryAndOnlyAnEraseLiftsIt) {
  Pic16IcspChip chip(*FindPicPart("PIC16F84A"));
  chip.SetCodeWord(0, 0x2ABC);
  PicPins pins(chip);
  // Program the configuration word with protection on.
  pins.Command(0);
  pins.Data(0x000F);
  for (int i = 0; i < 7; ++i) pins.Command(6);
  pins.Command(8);
  std::this_thread::sleep_for(std::chrono::milliseconds(9));  // the programming cycle
  EXPECT_EQ(chip.ConfigWord(), 0x000F);
  // Writing it back to unprotected does not lift the protection bits.
  pins.Command(2);
  pins.Data(0x3FFF);
  pins.Command(8);
  std::this_thread::sleep_for(std::chrono::milliseconds(9));
  EXPECT_EQ(chip.ConfigWord(), 0x000F);
  PicPins again(chip);  // address counter back at 0
  again.Command(4);
  EXPECT_EQ(again.Read(), 0x0000);
  EXPECT_EQ(chip.CodeWord(0), 0x2ABC);
  // The device ID sits at 0x2006.
  again.Command(0);
  again.Data(0);
  for (int i = 0; i < 6; ++i) again.Command(6);
  again.Command(4);
  EXPECT_EQ(again.Read(), 0x0560);
}

TEST(Pic16IcspChip, AnAbsentChipLeavesTheDataLineToTheHost) {
  Pic16IcspChip chip(*FindPicPart("PIC16F84A"));
  chip.SetCodeWord(0, 0x0000);
  chip.SetAbsent(true);
  PicPins pins(chip);
  pins.Command(4);
  EXPECT_EQ(pins.Read(), 0x3FFF);
}

}  // namespace
}  // namespace zembrix
