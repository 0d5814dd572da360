// The enhanced mid-range PIC model on its own pins, on a clock that moves only when the test says: the key
// entry and what stops it, the row of write latches and the cycle times, and the bulk erase rules.
#include "sim/chips/pic_enhanced_chip.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zembrix {
namespace {

using std::chrono::microseconds;

constexpr std::uint32_t kKey = 0x4D434850;

// Drives the chip's pins: MCLR low (the break state) and PGC/PGD, on a hand-moved clock.
class Pins {
 public:
  explicit Pins(PicEnhancedChip& chip) : chip_(chip) {
    chip_.SetClock([this] { return now_; });
  }
  void Pass(std::int64_t us) { now_ += microseconds(us); }
  // MCLR released, then low; after `hold_us` the key (`bits` bits of it) and the clock after it.
  void Enter(std::uint32_t key = kKey, std::int64_t hold_us = 250, bool extra_clock = true) {
    Set(false, false, false);
    Set(false, false, true);
    Pass(hold_us);
    Bits(32, key);
    if (extra_clock) Clock(0);
  }
  void Command(int command) { Bits(6, static_cast<std::uint32_t>(command)); }
  void Data(std::uint16_t word) { Bits(16, (word & 0x3FFFu) << 1); }
  std::uint16_t Read() {
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) {
      Set(true, true, true);
      sum |= (chip_.ModemStatus() != 0 ? 1u : 0u) << i;
      Set(false, true, true);
    }
    return static_cast<std::uint16_t>((sum >> 1) & 0x3FFF);
  }
  std::uint16_t ReadAt(int command) {
    Command(command);
    return Read();
  }
  // Load Configuration, then increments to `address`.
  void ToConfig(std::uint16_t address) {
    Command(0x00);
    Data(0x3FFF);
    for (int i = 0x8000; i < address; ++i) Command(0x06);
  }
  void ReleaseMclr() { Set(false, false, false); }

 private:
  void Bits(int count, std::uint32_t bits) {
    for (int i = 0; i < count; ++i) Clock(static_cast<int>((bits >> i) & 1));
  }
  void Clock(int bit) {
    Set(true, bit != 0, true);
    Set(false, bit != 0, true);
  }
  void Set(bool clock, bool data, bool mclr_low) { chip_.OutputLinesChanged({!data, clock, mclr_low}); }

  PicEnhancedChip& chip_;
  std::chrono::steady_clock::time_point now_{};
};

PicEnhancedPart Part(const char* name) {
  const auto part = FindPicEnhancedPart(name);
  EXPECT_TRUE(part) << name;
  return *part;
}

TEST(PicEnhancedChip, EntersOnlyByTheWholeKeyAfterTheHoldTimeWithLowVoltageProgrammingOn) {
  struct Case {
    const char* what;
    std::uint32_t key;
    std::int64_t hold_us;
    bool extra_clock;
    std::uint16_t config2;
    bool enters;
  };
  const Case cases[] = {
      {"the key", kKey, 250, true, 0x3FFF, true},
      {"one bit off", kKey ^ 0x80000000u, 250, true, 0x3FFF, false},
      {"most significant bit first", 0x0A12C2B2, 250, true, 0x3FFF, false},
      {"clocked during the hold time", kKey, 200, true, 0x3FFF, false},
      {"without the clock after it", kKey, 250, false, 0x3FFF, false},
      {"LVP off", kKey, 250, true, 0x1FFF, false},
  };
  for (const Case& c : cases) {
    PicEnhancedChip chip(Part("PIC16F1829"));
    chip.SetConfigWord(1, c.config2);
    Pins pins(chip);
    pins.Enter(c.key, c.hold_us, c.extra_clock);
    EXPECT_EQ(chip.InProgrammingMode(), c.enters) << c.what;
    // A deaf chip leaves the data line to the host: the device ID reads as all ones.
    pins.ToConfig(0x8006);
    EXPECT_EQ(pins.ReadAt(0x04), c.enters ? 0x27E3 : 0x3FFF) << c.what;  // revision 3 in bits 4:0
  }
}

TEST(PicEnhancedChip, KeepsTheRevisionInAWordOfItsOwnOnThe145x) {
  PicEnhancedChip chip(Part("PIC16F1459"));
  Pins pins(chip);
  pins.Enter();
  pins.ToConfig(0x8005);
  EXPECT_EQ(pins.ReadAt(0x04), 0x2002);
  pins.Command(0x06);
  EXPECT_EQ(pins.ReadAt(0x04), 0x3023);
  // No data memory: its commands are not in the table, so a read is left to the host.
  EXPECT_EQ(pins.ReadAt(0x05), 0x3FFF);
}

TEST(PicEnhancedChip, ARowOfLatchesProgramsOnlyOnceItsTimeIsOverAndOnlyClearsBits) {
  PicEnhancedChip chip(Part("PIC12F1822"));  // 16 write latches
  chip.SetCodeWord(17, 0x0F0F);              // next row, not erased
  Pins pins(chip);
  pins.Enter();
  // Words 0..15 share a row: Load Data fills the latch the low bits select.
  for (int i = 0; i < 16; ++i) {
    pins.Command(0x02);
    pins.Data(static_cast<std::uint16_t>(0x1000 + i));
    if (i < 15) pins.Command(0x06);
  }
  pins.Command(0x08);
  pins.Pass(2400);  // not yet over: the next commands are not carried out
  pins.Command(0x06);
  pins.Command(0x02);
  pins.Data(0x0000);
  pins.Pass(100);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(chip.CodeWord(i), 0x1000 + i);
  EXPECT_EQ(chip.AddressCounter(), 15);  // the increment during the cycle was lost too
  // Programming over a word that is not erased keeps only the bits both have.
  pins.Command(0x06);
  pins.Command(0x06);
  pins.Command(0x02);
  pins.Data(0x3333);
  pins.Command(0x08);
  pins.Pass(2500);
  EXPECT_EQ(chip.CodeWord(17), 0x0303);
  EXPECT_EQ(chip.CodeWord(16), 0x3FFF);  // the latches were emptied by the first cycle
  // MCLR rising before a cycle is over leaves the memory as it was.
  pins.Command(0x02);
  pins.Data(0x0000);
  pins.Command(0x08);
  pins.Pass(1000);
  pins.ReleaseMclr();
  pins.Pass(5000);
  EXPECT_EQ(chip.CodeWord(17), 0x0303);
}

TEST(PicEnhancedChip, ConfigurationSpaceProgramsTheOneLocationTheCounterIsOn) {
  PicEnhancedChip chip(Part("PIC16F1827"));  // 8 latches: 8007h and 8008h fall on latches 7 and 0
  Pins pins(chip);
  pins.Enter();
  pins.ToConfig(0x8007);
  pins.Command(0x08);  // latch 7 still erased: nothing changes
  pins.Pass(5000);
  EXPECT_EQ(chip.ConfigWord(0), 0x3FFF);
  pins.Command(0x02);
  pins.Data(0x3FE4);
  pins.Command(0x08);
  pins.Pass(4900);
  EXPECT_EQ(chip.ConfigWord(0), 0x3FFF);  // a configuration word takes its own, longer time
  pins.Pass(100);
  EXPECT_EQ(chip.ConfigWord(0), 0x3FE4);
  EXPECT_EQ(chip.IdWord(0), 0x3FFF);  // Load Configuration's word went to the latch of 8000h only
  EXPECT_EQ(chip.ConfigWord(1), 0x3FFF);
}

TEST(PicEnhancedChip, BulkEraseClearsWhatTheCounterAndTheProtectionAllow) {
  struct Case {
    const char* what;
    std::uint16_t config1;  // CP bit 7, CPD bit 8, on when 0
    bool from_config_space;
    int command;
    bool code_erased, config_erased, data_erased;
  };
  const Case cases[] = {
      {"program memory", 0x3FFF, false, 0x09, true, false, false},
      {"protected program memory", 0x3F7F, false, 0x09, false, false, false},
      {"from configuration space", 0x3F7F, true, 0x09, true, true, false},
      {"from configuration space, data protected", 0x3E7F, true, 0x09, true, true, true},
      {"data memory", 0x3FFF, false, 0x0B, false, false, true},
      {"protected data memory", 0x3EFF, false, 0x0B, false, false, false},
  };
  for (const Case& c : cases) {
    PicEnhancedChip chip(Part("PIC16F1829"));
    chip.SetCodeWord(3, 0x0123);
    chip.SetDataByte(3, 0x45);
    chip.SetConfigWord(0, c.config1);
    chip.SetConfigWord(1, 0x3EFF);  // a bit programmed that only the erase from configuration space sets
    Pins pins(chip);
    pins.Enter();
    if (c.from_config_space) pins.ToConfig(0x8000);
    pins.Command(c.command);
    pins.Pass(5000);
    EXPECT_EQ(chip.CodeWord(3) == 0x3FFF, c.code_erased) << c.what;
    EXPECT_EQ(chip.ConfigWord(1) == 0x3FFF, c.config_erased) << c.what;
    EXPECT_EQ(chip.DataByte(3) == 0xFF, c.data_erased) << c.what;
  }
}

TEST(PicEnhancedChip, ProtectedMemoriesReadAsZero) {
  PicEnhancedChip chip(Part("PIC16F1829"));
  chip.SetCodeWord(0, 0x2ABC);
  chip.SetDataByte(0, 0x5A);
  chip.SetConfigWord(0, 0x3E7F);
  Pins pins(chip);
  pins.Enter();
  EXPECT_EQ(pins.ReadAt(0x04), 0x0000);
  EXPECT_EQ(pins.ReadAt(0x05), 0x0000);
  pins.ToConfig(0x8007);
  EXPECT_EQ(pins.ReadAt(0x04), 0x3E7F);  // the configuration stays readable
}

}  // namespace
}  // namespace zembrix
