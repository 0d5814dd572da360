// The port component: setter rules, open and its failures, the control block as it reaches the device,
// the modem lines and the event thread, on the simulated line and on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "line_fixtures.h"
#include "link/comm_errors.h"
#include "link/main_thread_calls.h"
#include "link/posix_serial_device.h"
#include "link/posix_tty_settings.h"
#include "link/simulated_serial_device.h"

namespace zembrix {
namespace {

using testing::Backend;
using testing::PtyPair;
using testing::RecordingPeer;
using testing::TestLine;

template <typename Fn>
void ExpectCommError(Fn&& fn, const std::string& message, int code) {
  try {
    fn();
    ADD_FAILURE() << "no ECommError, expected: " << message;
  } catch (const ECommError& error) {
    EXPECT_EQ(error.what(), message);
    EXPECT_EQ(error.ErrorCode(), code);
  }
}

TEST(CommDefaults, ComponentAndMainPortDesign) {
  TComm port;
  EXPECT_EQ(port.DeviceName(), "Com2");
  EXPECT_EQ(port.ReadBufSize(), 4096);
  EXPECT_EQ(port.WriteBufSize(), 2048);
  EXPECT_EQ(port.MonitorEvents(), kAllCommEvents);
  EXPECT_EQ(port.BaudRate(), br9600);
  EXPECT_EQ(port.Parity(), paNone);
  EXPECT_EQ(port.Stopbits(), sb10);
  EXPECT_EQ(port.Databits(), da8);
  EXPECT_EQ(port.EventChars().XonChar(), 0x11);
  EXPECT_EQ(port.EventChars().XoffChar(), 0x13);
  EXPECT_EQ(port.EventChars().EvtChar(), 0);
  EXPECT_TRUE(port.Options().Empty());
  EXPECT_EQ(port.FlowControl(), fcDefault);
  EXPECT_TRUE(port.EventsEnabled());
  EXPECT_FALSE(port.IsOpen());
  ApplyMainPortDesign(port);
  EXPECT_EQ(port.DeviceName(), "Com1");
  EXPECT_EQ(port.FlowControl(), fcZembrix);
  EXPECT_FALSE(port.EventsEnabled());
}

TEST(CommSetters, RefusedWhileOpenUnlessUnchanged) {
  TestLine line(Backend::kSimulated);
  line.Open();
  EXPECT_NO_THROW(line.comm.SetDeviceName("sim"));
  ExpectCommError([&] { line.comm.SetDeviceName("Sim"); }, "Port already assigned (open) (Error: -1) ", -1);
  ExpectCommError([&] { line.comm.SetReadBufSize(8192); }, "Port already assigned (open) (Error: -1) ", -1);
  ExpectCommError([&] { line.comm.SetWriteBufSize(1); }, "Port already assigned (open) (Error: -1) ", -1);
  ExpectCommError([&] { line.comm.SetMonitorEvents({evCts}); }, "Port already assigned (open) (Error: -1) ",
                  -1);
  EXPECT_EQ(line.comm.DeviceName(), "sim");
  EXPECT_EQ(line.comm.ReadBufSize(), 4096);
  ExpectCommError([&] { line.comm.Open(); }, "Port already assigned (open) (Error: -1) ", -1);
  EXPECT_TRUE(line.comm.IsOpen());
  line.comm.Close();
  line.comm.SetReadBufSize(8192);
  EXPECT_EQ(line.comm.ReadBufSize(), 8192);
}

TEST(CommSetters, LineSettingsReachTheOpenDeviceAtOnce) {
  TestLine line(Backend::kSimulated);
  line.comm.SetBaudRate(br19200);  // closed: only stored
  line.Open();
  auto* device = line.comm.ActiveSimulatedDevice();
  EXPECT_EQ(device->ReadSettings().baud_rate, 19200u);
  line.comm.SetBaudRate(br115200);
  line.comm.SetParity(paMark);
  line.comm.SetStopbits(sb20);
  line.comm.SetDatabits(da7);
  line.comm.EventChars().SetXonChar(0x21);
  line.comm.SetOptions({coParityCheck});
  const LineSettings s = device->ReadSettings();
  EXPECT_EQ(s.baud_rate, 115200u);
  EXPECT_EQ(s.parity, 3);
  EXPECT_EQ(s.stop_bits, 2);
  EXPECT_EQ(s.data_bits, 7);
  EXPECT_EQ(s.xon_char, 0x21);
  EXPECT_EQ(s.xon_lim, 1024);
  EXPECT_EQ(s.xoff_lim, 1024);
  // fcZembrix over the fresh line's flags (binary, DTR and RTS enabled), then the parity check.
  EXPECT_EQ(s.flags, 0x1037u);
}

TEST(CommSetters, FailedUpdateKeepsTheNewValue) {
  TestLine line(Backend::kSimulated);
  line.Open();
  ExpectCommError([&] { line.comm.SetDatabits(da4); }, "Error updating DataControlBlock (Error: 22) ", 22);
  EXPECT_EQ(line.comm.Databits(), da4);
  EXPECT_TRUE(line.comm.IsOpen());
}

TEST(CommOpen, FailuresTellWhatWentWrong) {
  TComm port;
  port.SetEventsEnabled(false);
  // The coded message, then what is wrong in plain words.
  port.SetDeviceName("/nonexistent/ttyZ9");
  ExpectCommError(
      [&] { port.Open(); },
      "Error accessing specified device (Error: 2) \nCannot open /nonexistent/ttyZ9: no such device", 2);
  port.SetDeviceName("");
  ExpectCommError([&] { port.Open(); },
                  "Error accessing specified device (Error: 2) \nCannot open : no such device", 2);
  // A character device that is no terminal, and a plain file, are refused and closed again.
  port.SetDeviceName("/dev/null");
  ExpectCommError(
      [&] { port.Open(); },
      "Invalid device handle, access denied (Error: -1) \nCannot open /dev/null: it is not a serial port",
      -1);
  EXPECT_FALSE(port.IsOpen());
  const auto file = std::filesystem::temp_directory_path() / ("zembrix_plain_" + std::to_string(getpid()));
  std::ofstream(file).put('x');
  port.SetDeviceName(file.string());
  ExpectCommError([&] { port.Open(); },
                  "Invalid device handle, access denied (Error: -1) \nCannot open " + file.string() +
                      ": it is not a serial port",
                  -1);
  std::filesystem::remove(file);
  // "sim" needs a far end.
  port.SetDeviceName("sim");
  ExpectCommError([&] { port.Open(); }, "Error accessing specified device (Error: 19) ", 19);
}

TEST(CommOpen, AFailedOpenLeavesThePortClosed) {
  TestLine line(Backend::kSimulated);
  line.comm.SetDatabits(da4);  // the line cannot do it: the control block is refused during Open
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The second attempt fails the same way instead of "Port already assigned (open)".
    ExpectCommError([&] { line.Open(); }, "Error updating DataControlBlock (Error: 22) ", 22);
    EXPECT_FALSE(line.comm.IsOpen());
  }
  line.comm.SetDatabits(da8);
  EXPECT_NO_THROW(line.Open());
}

TEST(CommOpen, PtyRunsAtTheTableRatesIncludingNonStandardOnes) {
  TestLine line(Backend::kPty);
  line.comm.SetBaudRate(br14400);
  line.Open();
  auto& device = dynamic_cast<PosixSerialDevice&>(line.comm.Device());
  EXPECT_EQ(posix_tty::CurrentBaudRate(device.Fd()), 14400u);
  for (TBaudrate rate : {br110, br56000, br115200, br128000, br256000}) {
    line.comm.SetBaudRate(rate);
    EXPECT_EQ(posix_tty::CurrentBaudRate(device.Fd()), BaudRateValue(rate));
  }
  line.comm.Close();
  EXPECT_FALSE(line.comm.IsOpen());
  EXPECT_NO_THROW(line.Open());  // the claim is given back on close
}

TEST(CommOpen, FlowControlReachesTheTtyAsItsNearestTermiosMode) {
  struct Case {
    TFlowControl flow;
    bool hardware;  // CTS/RTS flow
    bool software;  // XON/XOFF both ways
  };
  const Case cases[] = {{fcNone, false, false},
                        {fcCTS, true, false},
                        {fcDTR, false, false},  // DSR/DTR flow has no termios form
                        {fcSoftware, false, true},
                        {fcZembrix, true, false}};
  for (const auto& c : cases) {
    TestLine line(Backend::kPty);
    line.comm.SetFlowControl(c.flow);
    line.Open();
    const auto& device = dynamic_cast<PosixSerialDevice&>(line.comm.Device());
    const std::uint32_t flags = posix_tty::ReadLineSettings(device.Fd()).flags;
    EXPECT_EQ((flags & 0x0004) != 0, c.hardware) << "flow " << c.flow;
    EXPECT_EQ((flags & 0x0300) == 0x0300, c.software) << "flow " << c.flow;
  }
}

TEST(CommModemLines, ClosedPortRefusesAndReportsFalse) {
  TComm port;
  ExpectCommError([&] { port.SetDTR(true); }, "Port not open, unable to complete operation (Error: -1) ", -1);
  ExpectCommError([&] { port.SetRTS(false); }, "Port not open, unable to complete operation (Error: -1) ",
                  -1);
  ExpectCommError([&] { port.SetBreak(true); }, "Port not open, unable to complete operation (Error: -1) ",
                  -1);
  EXPECT_FALSE(port.ModemLine(1));
  EXPECT_FALSE(port.ModemLine(5));
}

TEST(CommModemLines, OutputLinesReachThePeerAndInputLinesAreRead) {
  TestLine line(Backend::kSimulated);
  line.Open();
  const std::size_t before = line.peer->LineChanges().size();
  line.comm.SetDTR(false);
  line.comm.SetRTS(false);
  line.comm.SetDTR(false);  // no change: the peer is not called
  line.comm.SetBreak(true);
  const auto changes = line.peer->LineChanges();
  ASSERT_EQ(changes.size(), before + 3);
  EXPECT_EQ(changes[before + 2], (HostOutputLines{false, false, true}));

  struct Case {
    std::uint32_t modem;
    int line;
    bool expected;
  };
  const Case cases[] = {{kModemCts, 1, true},  {kModemDsr, 1, false}, {kModemDsr, 2, true},
                        {kModemRing, 3, true}, {kModemRlsd, 4, true}, {0xF0, 0, false},
                        {0xF0, 5, false}};
  for (const auto& c : cases) {
    line.peer->SetModem(c.modem);
    EXPECT_EQ(line.comm.ModemLine(c.line), c.expected) << "line " << c.line;
  }
}

TEST(CommModemLines, BreakPurgesBothQueues) {
  TestLine line(Backend::kSimulated);
  line.Open();
  line.Feed("stale");
  ASSERT_EQ(line.comm.Device().InputQueued(), 5u);
  line.comm.SetBreak(false);
  EXPECT_EQ(line.comm.Device().InputQueued(), 0u);
}

TEST(CommModemLines, PtyHasNoModemLines) {
  TestLine line(Backend::kPty);
  line.Open();  // the lines the flags word asks for are no failure on open
  ExpectCommError([&] { line.comm.SetDTR(true); },
                  "EscapeCommFunction failure (Error: 25) \nThis port has no modem lines.", 25);
  EXPECT_FALSE(line.comm.ModemLine(1));
  EXPECT_NO_THROW(line.comm.SetBreak(true));
}

TEST(CommEvents, EventThreadCallsTheHandlersOnTheMainThread) {
  TestLine line(Backend::kSimulated);
  line.comm.SetEventsEnabled(true);
  std::atomic<int> rx_count{0}, cts_changes{0}, main_calls{0};
  SetSyncCallHandler([&](const std::function<void()>& fn) {
    ++main_calls;
    fn();
  });
  line.comm.OnRxChar = [&](TCustomComm&, int count) { rx_count = count; };
  line.comm.OnCts = [&](TCustomComm&) { ++cts_changes; };
  line.Open();
  line.Feed("abc");
  line.peer->SetModem(kModemCts);
  for (int i = 0; i < 200 && (rx_count == 0 || cts_changes == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  line.comm.Close();  // stops the thread before it returns
  SetSyncCallHandler(nullptr);
  EXPECT_EQ(rx_count, 3);
  EXPECT_EQ(cts_changes, 1);
  EXPECT_GE(main_calls, 1);
}

}  // namespace
}  // namespace zembrix
