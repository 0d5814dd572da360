// The pure rules of the serial link: the flags word, the limits, the error texts, the port lists and the
// port status text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "link/comm_errors.h"
#include "link/dcb_flags.h"
#include "link/port_names.h"
#include "link/port_settings_lists.h"
#include "link/posix_serial_device.h"
#include "link/send_thread.h"
#include "link/serial_port.h"

namespace zembrix {
namespace {

struct FlagsCase {
  std::uint32_t device_flags;
  TFlowControl flow;
  TCommOptions options;
  std::uint32_t expected;
};

TEST(FlagsWord, FlowControlThenOptions) {
  const FlagsCase cases[] = {
      {0x0011, fcNone, {}, 0x0001},  // everything but binary cleared: DTR and RTS control disabled
      {0x7FFF, fcNone, {}, 0x0001},
      {0x0011, fcNone, {coParityCheck}, 0x0003},
      {0x0011, fcZembrix, {}, 0x0035},  // DTR enable (1) becomes 3 under the OR
      {0x0000, fcZembrix, {}, 0x0025},  // DTR disable (0) becomes handshake (2)
      {0x0001, fcCTS, {}, 0x2005},
      {0x1001, fcCTS, {}, 0x3005},  // RTS enable (1) becomes 3
      {0x0001, fcDTR, {}, 0x0029},
      {0x0001, fcSoftware, {}, 0x0301},
      {0x1234, fcDefault, {}, 0x1234 & ~0x0002u},  // the device's own settings, less the absent parity check
      // options decide their five bits whatever the flow control left there
      {0x0FC3, fcDefault, {}, 0x0FC3 & ~(0x0002u | 0x0040 | 0x0080 | 0x0400 | 0x0800)},
      {0x0001, fcNone, {coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip}, 0x0CC3},
      {0x0001, fcSoftware, {coIgnoreXOff}, 0x0381},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeFlagsWord(c.device_flags, c.flow, c.options), c.expected)
        << std::hex << "device 0x" << c.device_flags << " flow " << c.flow << " options 0x"
        << c.options.Bits();
  }
}

TEST(FlagsWord, ControlFieldsAndLimits) {
  EXPECT_EQ(DtrControlOf(0x0035), 3);
  EXPECT_EQ(RtsControlOf(0x2005), 2);
  EXPECT_EQ(XonXoffLimit(4096), 1024);
  EXPECT_EQ(XonXoffLimit(262140), 65535);
}

TEST(CommErrorTexts, MessageCarriesTheCodeWithItsBlanks) {
  struct Case {
    ECommError error;
    const char* message;
    int code;
  };
  const Case cases[] = {
      {ECommError(kPortAlreadyAssigned, -1), "Port already assigned (open) (Error: -1) ", -1},
      {ECommError(kErrorAccessingDevice, 2), "Error accessing specified device (Error: 2) ", 2},
      {ECommError(kInvalidDeviceHandle, -1), "Invalid device handle, access denied (Error: -1) ", -1},
      {ECommError(kErrorUpdatingTimeouts, 22), "Error updating CommTimeouts (Error: 22) ", 22},
      {ECommError(kErrorUpdatingDcb, 22), "Error updating DataControlBlock (Error: 22) ", 22},
      {ECommError(kErrorInitializingBuffers, 12), "Error initializing Read/Write Buffers (Error: 12) ", 12},
      {ECommError(kPortNotOpen, -1), "Port not open, unable to complete operation (Error: -1) ", -1},
      {ECommError(kEscapeFunctionFailure, 25), "EscapeCommFunction failure (Error: 25) ", 25},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.error.what(), c.message);
    EXPECT_EQ(c.error.ErrorCode(), c.code);
  }
  const ECommError advised(kErrorAccessingDevice, 13, "join the group");
  EXPECT_STREQ(advised.what(), "Error accessing specified device (Error: 13) \njoin the group");
}

TEST(SendThreadErrorTexts, CodeOrMessage) {
  const ESendThreadError coded(87);
  EXPECT_STREQ(coded.what(), "Error code: 87");
  EXPECT_EQ(coded.ErrorCode(), 87);
  const ESendThreadError written("ReadFile error: 5");
  EXPECT_EQ(written.ErrorCode(), 0);
  EXPECT_TRUE(IsSilentAbort(EAbort()));
  EXPECT_STREQ(EAbort().what(), "Operation aborted");
  EXPECT_FALSE(IsSilentAbort(written));
}

TEST(CommErrorSentences, ListedInTheirOrderEachEndedByLfCr) {
  EXPECT_EQ(CommErrorsMessage(0x0012),
            "Error: 12\n\r"
            "The hardware detected a break condition.\n\r"
            "A character-buffer overrun has occurred. The next character is lost.\n\r");
  // Every flag at once: the order is by the table, not by bit value.
  const std::string all = CommErrorsText(0x9F1F);
  const char* order[] = {
      "break condition",       "framing error", "I/O error",    "overrun",           "parity error",
      "not selected",          "mode is not",   "out of paper", "time-out occurred", "input buffer overflow",
      "output buffer was full"};
  std::size_t at = 0;
  for (const char* part : order) {
    const std::size_t found = all.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
  EXPECT_EQ(CommErrorsMessage(0x8000).substr(0, 11), "Error: 8000");
  EXPECT_EQ(CommErrorsText(0x0020), "");  // a bit without a sentence adds nothing
}

TEST(PortNames, ComNamesMapToTheFirstFourSerialPorts) {
  // Only the names are compared; no port of the machine is opened.
  const auto legacy_port = [](int n) { return "/dev/ttyS" + std::to_string(n); };
  EXPECT_EQ(PortDevicePath("Com1"), legacy_port(0));
  EXPECT_EQ(PortDevicePath("Com4"), legacy_port(3));
  EXPECT_EQ(PortDevicePath("com2"), legacy_port(1));
  EXPECT_EQ(PortDevicePath("Com5"), "Com5");
  EXPECT_EQ(PortDevicePath("Com10"), "Com10");
  EXPECT_EQ(PortDevicePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_TRUE(IsSimulatedPort("sim"));
  EXPECT_FALSE(IsSimulatedPort("simulator"));
}

class PortListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zembrix_ports_" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "serial" / "by-id");
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "tty", "usb-FTDI_Cable-if00"}) {
      const auto dir = std::string(name).starts_with("usb-") ? root_ / "serial" / "by-id" : root_;
      std::ofstream(dir / name).put('x');
    }
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(PortListsTest, ListsComPortsFoundPortsThenSim) {
  const auto found = FindSystemPorts(root_.string());
  const std::string r = root_.string();
  EXPECT_EQ(found, (std::vector<std::string>{r + "/ttyUSB0", r + "/ttyUSB1", r + "/ttyACM0",
                                             r + "/serial/by-id/usb-FTDI_Cable-if00"}));
  const auto items = PortListItems(found);
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items.front(), "Com1");
  EXPECT_EQ(items[3], "Com4");
  EXPECT_EQ(items.back(), "sim");
  EXPECT_EQ(FindSystemPorts((root_ / "missing").string()), std::vector<std::string>{});
}

TEST(PortLists, ItemMatchIgnoresCase) {
  const auto items = PortListItems({});
  EXPECT_EQ(FindPortItem(items, "com2"), 1u);
  EXPECT_EQ(FindPortItem(items, "Com3"), 2u);
  EXPECT_EQ(FindPortItem(items, "Com7"), std::nullopt);
  EXPECT_EQ(FindPortItem(items, ""), std::nullopt);
  EXPECT_EQ(FindPortItem(items, "SIM"), 4u);
}

TEST(PortLists, MissingPortIsWarnedAboutAndTheFoundOnesNamed) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zembrix-port-warning";
  std::filesystem::create_directories(dir);
  const std::string present = (dir / "ttyUSB7").string();
  std::ofstream(present).put('x');
  const std::string missing = (dir / "ttyUSB8").string();
  const struct {
    std::string name;
    std::vector<std::string> found;
    std::optional<std::string> warning;
  } cases[] = {
      {present, {}, std::nullopt},
      {"sim", {}, std::nullopt},
      {missing,
       {"/dev/ttyUSB0", "/dev/ttyACM0"},
       missing + " does not exist now. The choice is kept, so that an adapter plugged in later is used.\n"
                 "Found now: /dev/ttyUSB0, /dev/ttyACM0"},
      {missing,
       {},
       missing + " does not exist now. The choice is kept, so that an adapter plugged in later is used.\n"
                 "No USB serial adapter is connected now (/dev/ttyUSB*, /dev/ttyACM*)."},
      {"",
       {},
       "No port is chosen. The choice is kept, so that an adapter plugged in later is used.\n"
       "No USB serial adapter is connected now (/dev/ttyUSB*, /dev/ttyACM*)."},
  };
  for (const auto& c : cases) EXPECT_EQ(MissingPortWarning(c.name, c.found), c.warning) << c.name;
  std::filesystem::remove_all(dir);
}

TEST(PortLists, DialogListsFollowTheOrdinals) {
  EXPECT_STREQ(kBaudRateTexts[br115200], "115200");
  EXPECT_STREQ(kBaudRateTexts[br256000], "256000");
  EXPECT_EQ(kBaudRateValues[br56000], 56000u);
  EXPECT_STREQ(kDataBitsTexts[da8], "8");
  EXPECT_STREQ(kStopBitsTexts[sb15], "1.5");
  EXPECT_STREQ(kParityTexts[paSpace], "Space");
  EXPECT_STREQ(kFlowControlItems[fcZembrix], "Zembrix CTS,DTR");
  EXPECT_STREQ(kFlowControlStatusTexts[fcZembrix], "Zembrix (CTS,DTR)");
}

TEST(PortStatus, TextOfTheSettings) {
  TComm port;
  ApplyMainPortDesign(port);
  EXPECT_EQ(PortStatusText(port), "Com1/9600/None/1/8  Flow control: Zembrix (CTS,DTR). Port close");
  port.SetBaudRate(br115200);
  port.SetParity(paEven);
  port.SetStopbits(sb15);
  port.SetDatabits(da7);
  port.SetFlowControl(fcDefault);
  port.SetDeviceName("/dev/ttyUSB0");
  EXPECT_EQ(PortStatusText(port), "/dev/ttyUSB0/115200/Even/1.5/7  Flow control: Default. Port close");
}

TEST(AccessAdviceText, NamesTheOwningGroupAndHowToJoin) {
  const auto file = std::filesystem::temp_directory_path() / ("zembrix_advice_" + std::to_string(getpid()));
  std::ofstream(file).put('x');
  const std::string advice = AccessAdvice(file.string());
  std::filesystem::remove(file);
  EXPECT_NE(advice.find("usermod -aG "), std::string::npos) << advice;
  EXPECT_NE(advice.find("$USER"), std::string::npos);
  EXPECT_NE(advice.find(file.string()), std::string::npos);
}

}  // namespace
}  // namespace zembrix
