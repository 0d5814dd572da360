// Each part's erase and programming algorithm against the chip models: the sequence the routines used to
// send fails on the part, the sequence they send now works (driven on the pins, so both sequences stand
// side by side); then the routines themselves write, and verify what they wrote, on each part.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "devices/families/avr_icp.h"
#include "devices/families/avr_page_icp.h"
#include "devices/families/pic_icp.h"
#include "icp_fixture.h"
#include "link/serial_device.h"
#include "sim/chips/avr_page_chip.h"
#include "sim/chips/avr_serial_chip.h"
#include "sim/chips/pic16_icsp_chip.h"

namespace zembrix {
namespace {

using icp_test::OpenedDevice;

// A clock for the chip that moves only by the waits of the sequence.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  void Attach(InCircuitChip& chip) {
    chip.SetClock([this] { return now; });
  }
  void Wait(int ms) { now += std::chrono::milliseconds(ms); }
  void WaitUs(int us) { now += std::chrono::microseconds(us); }
};

// --- PIC16 on its pins

// Runs a host's sequence on a fresh programming mode: "C8" a command, "C6*7" seven of them, "D3FFF" a
// data frame, "W20" a wait of 20 ms, "X" Vpp off (the routine's end, the lines idle).
void RunPicScript(Pic16IcspChip& chip, const std::string& script) {
  FakeTime time;
  time.Attach(chip);
  auto set = [&](bool clock, bool data, bool vpp) { chip.OutputLinesChanged({!data, clock, vpp}); };
  auto clock = [&](int bit) {
    set(true, bit != 0, true);
    set(false, bit != 0, true);
  };
  set(false, false, false);
  set(false, false, true);
  std::istringstream tokens(script);
  std::string token;
  while (tokens >> token) {
    const std::string value = token.substr(1);
    if (token[0] == 'C') {
      const std::size_t star = value.find('*');
      const int command = std::stoi(value.substr(0, star));
      const int times = star == std::string::npos ? 1 : std::stoi(value.substr(star + 1));
      for (int t = 0; t < times; ++t)
        for (int i = 0; i < 6; ++i) clock((command >> i) & 1);
    } else if (token[0] == 'D') {
      const unsigned frame = (static_cast<unsigned>(std::stoul(value, nullptr, 16)) & 0x3FFFu) << 1;
      for (int i = 0; i < 16; ++i) clock(static_cast<int>((frame >> i) & 1));
    } else if (token[0] == 'W') {
      time.Wait(std::stoi(value));
    } else if (token[0] == 'X') {
      set(false, false, false);
    }
  }
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0x3FFF);
  return text;
}

// Eight words 0100..0107 at 0..7 the way the routines used to write them (one Begin Erase/Programming
// cycle per word) and the way a row of write latches takes them.
std::string OldRowWrite() {
  std::string script;
  for (unsigned i = 0; i < 8; ++i) script += "C2 D" + Hex4(0x0100 + i) + " C8 W6 C6 ";
  return script + "X";
}
std::string LatchedRowWrite() {
  std::string script;
  for (unsigned i = 0; i < 8; ++i) script += "C2 D" + Hex4(0x0100 + i) + (i < 7 ? " C6 " : " ");
  return script + "C24 W4 C23 C6 X";
}

// The routines' erase before: the code-protect pair from the configuration word.
constexpr const char* kOldPairErase = "C0 D3FFF C6*7 C1 C7 C8 W20 C1 C7 X";

void FillProtected(Pic16IcspChip& chip, std::uint16_t protected_config) {
  chip.SetCodeWord(5, 0x0123);
  if (chip.EepromBytes() > 0) chip.SetDataByte(1, 0x55);
  chip.SetConfigWord(protected_config);
}

bool AllErased(const Pic16IcspChip& chip) {
  return chip.CodeWord(5) == 0x3FFF && (chip.EepromBytes() == 0 || chip.DataByte(1) == 0xFF) &&
         chip.ConfigWord() == 0x3FFF;
}

struct PicAlgorithmCase {
  const char* what;
  const char* part;
  std::function<void(Pic16IcspChip&)> setup;
  std::string old_sequence;
  std::string new_sequence;
  std::function<bool(const Pic16IcspChip&)> holds;
};

TEST(PicAlgorithms, TheOldSequenceFailsOnThePartAndTheDocumentsSequenceWorks) {
  const auto row_written = [](const Pic16IcspChip& chip) {
    for (int i = 0; i < 8; ++i)
      if (chip.CodeWord(i) != 0x0100 + i) return false;
    return true;
  };
  const auto two_words = [](const Pic16IcspChip& chip) {
    return chip.CodeWord(0) == 0x0123 && chip.CodeWord(1) == 0x0456;
  };
  const auto two_bytes = [](const Pic16IcspChip& chip) {
    return chip.DataByte(0) == 0x55 && chip.DataByte(1) == 0x66;
  };
  const auto protect = [](std::uint16_t config) {
    return [config](Pic16IcspChip& chip) { FillProtected(chip, config); };
  };
  const std::vector<PicAlgorithmCase> cases = {
      {"87xA program memory through its 8 write latches", "PIC16F877A", nullptr, OldRowWrite(),
       LatchedRowWrite(), row_written},
      {"87xA Chip Erase of a protected chip", "PIC16F877A", protect(0x1FFF), kOldPairErase,
       "C0 D3FFF C31 W10 X", AllErased},
      {"628A bulk erases of a protected chip (no 1/7 pair)", "PIC16F628A", protect(0x1FFF), kOldPairErase,
       "C0 D3FFF C9 W10 C11 W10 X", AllErased},
      {"7x bulk erase on its own, with its wait", "PIC16F74", protect(0x3FEF), "C9 C8 W20 X", "C9 W30 X",
       AllErased},
      {"84A program cycles of up to 8 ms", "PIC16F84A", nullptr, "C2 D0123 C8 W6 C6 C2 D0456 C8 W6 C6 X",
       "C2 D0123 C8 W8 C6 C2 D0456 C8 W8 C6 X", two_words},
      {"628A EEPROM cycles of up to 8 ms", "PIC16F628A", nullptr, "C3 D0055 C8 W6 C6 C3 D0066 C8 W6 C6 X",
       "C3 D0055 C8 W8 C6 C3 D0066 C8 W8 C6 X", two_bytes},
      {"877A configuration word cycle of up to 8 ms", "PIC16F877A", nullptr, "C0 D3FFB C6*7 C8 W5 X",
       "C0 D3FFB C6*7 C8 W8 X", [](const Pic16IcspChip& chip) { return chip.ConfigWord() == 0x3FFB; }},
  };
  for (const PicAlgorithmCase& c : cases) {
    for (const bool old : {true, false}) {
      Pic16IcspChip chip(*FindPicPart(c.part));
      if (c.setup) c.setup(chip);
      RunPicScript(chip, old ? c.old_sequence : c.new_sequence);
      EXPECT_EQ(c.holds(chip), !old) << c.what << (old ? ": the old sequence" : ": the new sequence");
    }
  }
}

TEST(PicAlgorithms, AProgrammingOnlyCycleNeedsItsTimeBeforeEndProgrammingAndVppKept) {
  struct Case {
    const char* script;
    bool programmed;
  };
  for (const Case& c : {Case{"C2 D0123 C24 C23 X", false}, Case{"C2 D0123 C24 X", false},
                        Case{"C2 D0123 C24 W4 C23 X", true}}) {
    Pic16IcspChip chip(*FindPicPart("PIC16F877A"));
    RunPicScript(chip, c.script);
    EXPECT_EQ(chip.CodeWord(0), c.programmed ? 0x0123 : 0x3FFF) << c.script;
    EXPECT_EQ(chip.CodeWord(1), 0x3FFF) << c.script;  // an erased latch programs nothing
  }
}

// --- AVR on its pins

class AvrPins {
 public:
  explicit AvrPins(InCircuitChip& chip) : chip_(chip) {
    Set(false, false, false);
    Set(false, false, true);  // RESET low: the interface starts
  }
  // The bytes received during bytes 3 and 4, MISO sampled before each rising edge.
  std::uint16_t Transfer(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) {
    unsigned result = 0;
    int index = 0;
    for (std::uint8_t byte : {b1, b2, b3, b4}) {
      for (int bit = 7; bit >= 0; --bit) {
        const bool mosi = (byte >> bit) & 1;
        Set(mosi, false, true);
        if (index >= 2) result = result * 2 + ((chip_.ModemStatus() & kModemCts) != 0 ? 1u : 0u);
        Pulse(mosi);
      }
      ++index;
    }
    return static_cast<std::uint16_t>(result);
  }
  void Pulse(bool mosi = false) {
    Set(mosi, true, true);
    Set(mosi, false, true);
  }
  std::array<std::uint8_t, 3> Signature() {
    std::array<std::uint8_t, 3> bytes{};
    for (std::uint8_t i = 0; i < 3; ++i) bytes[i] = static_cast<std::uint8_t>(Transfer(0x30, 0, i, 0) & 0xFF);
    return bytes;
  }

 private:
  void Set(bool mosi, bool sck, bool reset_low) { chip_.OutputLinesChanged({mosi, sck, reset_low}); }
  InCircuitChip& chip_;
};

TEST(AvrAlgorithms, The1200GivesNoEchoSoResyncingFailsWhileItsSignatureConfirmsTheEnable) {
  {
    // The routines' enable before: Programming Enable until 0x53 comes back, an SCK pulse after each miss.
    AvrSerialChip chip(*FindAvrPart("AT90S1200"));
    AvrPins pins(chip);
    bool echoed = false;
    int attempt = 0;
    for (; attempt < AvrIcpCore::kEnableAttempts && !echoed; ++attempt) {
      echoed = (pins.Transfer(0xAC, 0x53, 0, 0) >> 8) == 0x53;
      if (!echoed) pins.Pulse();
    }
    EXPECT_FALSE(echoed) << attempt;  // so the routine gave up: "Is not answer from device!"
  }
  {
    AvrSerialChip chip(*FindAvrPart("AT90S1200"));
    AvrPins pins(chip);
    pins.Transfer(0xAC, 0x53, 0, 0);
    EXPECT_TRUE(chip.ProgrammingEnabled());
    EXPECT_EQ(pins.Signature(), (std::array<std::uint8_t, 3>{0x1E, 0x90, 0x01}));
  }
  {
    // A part that echoes still does.
    AvrSerialChip chip(*FindAvrPart("AT90S2313"));
    AvrPins pins(chip);
    EXPECT_EQ(pins.Transfer(0xAC, 0x53, 0, 0) >> 8, 0x53);
  }
}

TEST(AvrAlgorithms, ALockedChipHidesItsSignatureUntilTheErase) {
  AvrSerialChip chip(*FindAvrPart("AT90S8515"));
  FakeTime time;
  time.Attach(chip);
  AvrPins pins(chip);
  pins.Transfer(0xAC, 0x53, 0, 0);
  pins.Transfer(0xAC, 0xF9, 0, 0);  // both lock bits programmed
  EXPECT_EQ(pins.Signature(), (std::array<std::uint8_t, 3>{0x00, 0x01, 0x02}));
  pins.Transfer(0xAC, 0x80, 0, 0);
  time.Wait(AvrIcpPartFor("AT90S8515").erase_ms);
  EXPECT_EQ(pins.Signature(), (std::array<std::uint8_t, 3>{0x1E, 0x93, 0x01}));
}

TEST(AvrAlgorithms, A4433FuseWriteNeedsItsCycleBeforeTheLockWrite) {
  for (const bool wait : {false, true}) {
    AvrSerialChip chip(*FindAvrPart("AT90S4433"));
    FakeTime time;
    time.Attach(chip);
    AvrPins pins(chip);
    pins.Transfer(0xAC, 0x53, 0, 0);
    pins.Transfer(0xAC, 0xA0 | 0x05, 0, 0);  // fuses
    if (wait) time.Wait(AvrIcpPartFor("AT90S4433").fuse_ms);
    pins.Transfer(0xAC, 0xFD, 0, 0);  // lock bit 1
    time.Wait(AvrIcpPartFor("AT90S4433").fuse_ms);
    // Read Lock Bits: xxxx x21x, '0' programmed.
    const unsigned lock = pins.Transfer(0x58, 0, 0, 0) & 0x06;
    EXPECT_EQ(lock == 0x04, wait) << (wait ? "with the wait" : "without it");
  }
}

// --- The routines against the models

using Pic = OpenedDevice<PicIcpCore, Pic16IcspChip>;
using Avr = OpenedDevice<AvrIcpCore, AvrSerialChip>;
using PageAvr = OpenedDevice<AvrPageIcpCore, AvrPageChip>;

const std::string& PicCatalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_pic.chp");
  return text;
}
const std::string& AvrCatalogue() {
  static const std::string text = icp_test::ShippedCatalogue("icp_avr.chp");
  return text;
}

template <typename Opened>
void Shorten(Opened& opened, const char* type, std::int32_t words) {
  opened.device->State().ChangeArea(opened.AreaOf(type),
                                    [&](TAreaData& area) { area.EndAddr = area.StartAddr + words - 1; });
}

template <typename Log>
std::size_t CountOf(const Log& log, std::initializer_list<int> values) {
  std::size_t n = 0;
  for (const auto entry : log)
    for (int v : values) n += static_cast<int>(entry) == v ? 1 : 0;
  return n;
}

// A firmware of two pieces with erased words between and after them: words 0-3 and 0x20-0x21.
constexpr std::int32_t kFirmwareWords[] = {0, 1, 2, 3, 0x20, 0x21};

TEST(IcpRoutines, APicWriteErasesLeavesErasedWordsOutAndItsVerifyReadsOnlyThem) {
  for (const char* name : {"PIC16F84A_ICP", "PIC16F628A_ICP", "PIC16F877A_ICP", "PIC16F74_ICP"}) {
    Pic pic(PicCatalogue(), name);
    ASSERT_NE(pic.device, nullptr) << name;
    Shorten(pic, "CODE", 0x40);
    for (std::int32_t p = 0; p < 0x40; ++p) {
      pic.chip->SetCodeWord(p, 0x0AAA);  // an old program everywhere
      pic.code.SetCellValue(p, 0x3FFF);
    }
    pic.chip->SetConfigWord(0x0000);  // code-protected: only the part's own erase clears it
    for (std::int32_t p : kFirmwareWords) pic.code.SetCellValue(p, static_cast<std::uint32_t>(0x1000 + p));
    pic.Tick({"CODE"});
    pic.chip->ClearCommandLog();
    ASSERT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt) << name;
    for (std::int32_t p = 0; p < 0x40; ++p)
      ASSERT_EQ(pic.chip->CodeWord(p), pic.code.CellValue(p)) << name << " word " << p;
    // One programming cycle per written word (the 16F84A's erase takes one more); the 87xA one per row
    // of 8 that holds any.
    const bool rows = pic.device->Algorithm().latch_words > 1;
    const std::size_t erase_cycles = std::string(name) == "PIC16F84A_ICP" ? 1 : 0;
    EXPECT_EQ(CountOf(pic.chip->CommandLog(), {8, 24}) - erase_cycles, rows ? 2u : std::size(kFirmwareWords))
        << name;

    pic.chip->ClearCommandLog();
    pic.device->ArmVerifyAfterWrite();
    ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt) << name;
    EXPECT_TRUE(pic.device->Errors().empty()) << name;
    EXPECT_EQ(CountOf(pic.chip->CommandLog(), {4}), std::size(kFirmwareWords)) << name;
    // A Verify the user starts reads the whole area (and finds a word changed behind the write's back).
    pic.chip->SetCodeWord(0x30, 0x0000);
    pic.chip->ClearCommandLog();
    ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt) << name;
    EXPECT_EQ(CountOf(pic.chip->CommandLog(), {4}), 0x40u) << name;
    EXPECT_EQ(pic.device->DifferenceCount(), 1) << name;
  }
}

TEST(IcpRoutines, AnAt90sWriteErasesLeavesErasedBytesOutAndItsVerifyReadsOnlyThem) {
  for (const char* name : {"AT90S1200_ICP", "AT90S8515_ICP"}) {
    Avr avr(AvrCatalogue(), name);
    ASSERT_NE(avr.device, nullptr) << name;
    Shorten(avr, "CODE", 0x40);
    for (std::int32_t p = 0; p < 0x40; ++p) {
      avr.chip->SetFlashWord(p, 0x0000);  // an old program everywhere
      avr.code.SetCellValue(p, 0xFFFF);
    }
    for (std::int32_t p : kFirmwareWords) avr.code.SetCellValue(p, static_cast<std::uint32_t>(0x1200 + p));
    avr.Tick({"CODE"});
    avr.chip->ClearInstructionLog();
    ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt) << name;
    for (std::int32_t p = 0; p < 0x40; ++p)
      ASSERT_EQ(avr.chip->FlashWord(p), avr.code.CellValue(p)) << name << " word " << p;
    EXPECT_EQ(CountOf(avr.chip->InstructionLog(), {0x40, 0x48}), 2 * std::size(kFirmwareWords)) << name;

    avr.chip->ClearInstructionLog();
    avr.device->ArmVerifyAfterWrite();
    ASSERT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt) << name;
    EXPECT_TRUE(avr.device->Errors().empty()) << name;
    EXPECT_EQ(CountOf(avr.chip->InstructionLog(), {0x20, 0x28}), 2 * std::size(kFirmwareWords)) << name;
    avr.chip->ClearInstructionLog();
    ASSERT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt) << name;
    EXPECT_EQ(CountOf(avr.chip->InstructionLog(), {0x20, 0x28}), 2u * 0x40u) << name;
  }
}

TEST(IcpRoutines, WithoutTheEraseEveryWordIsWrittenAndTheVerifyAfterItReadsTheWholeArea) {
  Pic pic(PicCatalogue(), "PIC16F877A_ICP");
  ASSERT_NE(pic.device, nullptr);
  Shorten(pic, "CODE", 0x10);
  for (std::int32_t p = 0; p < 0x10; ++p) {
    pic.chip->SetCodeWord(p, 0x0AAA);
    pic.code.SetCellValue(p, p < 3 ? 0x0100u + static_cast<std::uint32_t>(p) : 0x3FFFu);
  }
  pic.Tick({"CODE"});
  pic.device->SetEraseBeforeWrite(false);
  ASSERT_EQ(pic.Run(DeviceOperation::opWrite), std::nullopt);
  // Each row erased and programmed by its own cycle: the old program is gone from the written rows.
  for (std::int32_t p = 0; p < 0x10; ++p) EXPECT_EQ(pic.chip->CodeWord(p), pic.code.CellValue(p)) << p;
  pic.chip->ClearCommandLog();
  pic.device->ArmVerifyAfterWrite();
  ASSERT_EQ(pic.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_EQ(CountOf(pic.chip->CommandLog(), {4}), 0x10u);
}

TEST(IcpRoutines, APageAvrVerifyAfterTheWriteReadsOnlyTheWrittenPages) {
  PageAvr avr(icp_test::ShippedCatalogue("icp_avr_page.chp"), "ATmega328P_ICP");
  ASSERT_NE(avr.device, nullptr);
  const std::int32_t page = avr.device->PartData().page_words;
  Shorten(avr, "CODE", 16 * page);
  for (std::int32_t p = 0; p < 16 * page; ++p) avr.code.SetCellValue(p, 0xFFFF);
  avr.code.SetCellValue(3 * page + 1, 0x1234);  // one page of the sixteen holds the firmware
  avr.chip->SetFlashWord(9 * page, 0x0000);     // an old program elsewhere
  avr.Tick({"CODE"});
  ASSERT_EQ(avr.Run(DeviceOperation::opWrite), std::nullopt);
  EXPECT_EQ(avr.chip->FlashWord(3 * page + 1), 0x1234);
  EXPECT_EQ(avr.chip->FlashWord(9 * page), 0xFFFF);
  avr.device->Adapter().ResetCounts();
  avr.device->ArmVerifyAfterWrite();
  ASSERT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
  EXPECT_TRUE(avr.device->Errors().empty());
  const auto after_write = avr.device->Adapter().Counts().Total();
  avr.device->Adapter().ResetCounts();
  ASSERT_EQ(avr.Run(DeviceOperation::opVerify), std::nullopt);
  const auto whole = avr.device->Adapter().Counts().Total();
  // The signature and the enable are read either way; the flash reads are one page against sixteen.
  EXPECT_LT(after_write * 8, whole) << after_write << " against " << whole;
}

TEST(AvrAlgorithms, The644PEepromNeedsItsOwn9ms) {
  // The catalogue gives the routine the 644P's own figure (not the later 644PA's 3.6 ms) ...
  PageAvr avr(icp_test::ShippedCatalogue("icp_avr_page.chp"), "ATmega644P_ICP");
  ASSERT_NE(avr.device, nullptr);
  EXPECT_EQ(avr.device->PartData().eeprom_us, 9000);
  // ... and the part loses a byte that comes 3.6 ms after the one before.
  for (const int wait_us : {3600, 9000}) {
    AvrPageChip chip(*FindAvrPagePart("ATmega644P"));
    FakeTime time;
    time.Attach(chip);
    AvrPins pins(chip);
    pins.Transfer(0xAC, 0x53, 0, 0);
    pins.Transfer(0xC0, 0x00, 0x00, 0x40);
    time.WaitUs(wait_us);
    pins.Transfer(0xC0, 0x00, 0x01, 0x41);
    time.WaitUs(9000);
    EXPECT_EQ(chip.EepromByte(0), 0x40) << wait_us;
    EXPECT_EQ(chip.EepromByte(1) == 0x41, wait_us == 9000) << wait_us;
  }
}

}  // namespace
}  // namespace zembrix
