// The POSIX backend on pseudo-terminal pairs: the test drives the master side.
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "line_fixtures.h"
#include "link/comm_errors.h"
#include "link/posix_serial_device.h"
#include "link/posix_tty_settings.h"
#include "link/serial_port.h"

namespace zembrix {
namespace {

using testing::PtyPair;

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string ReadAll(SerialDevice& device) {
  std::uint8_t buffer[8192];
  const std::size_t n = device.Read(buffer);
  return std::string(reinterpret_cast<char*>(buffer), n);
}

class PosixDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = PosixSerialDevice::Open(pty_.SlavePath());
    wake_ = eventfd(0, EFD_NONBLOCK);
  }
  void TearDown() override { ::close(wake_); }
  PtyPair pty_;
  std::unique_ptr<PosixSerialDevice> device_;
  int wake_ = -1;
};

TEST_F(PosixDeviceTest, BytesBothWaysUnchangedByTheLineDiscipline) {
  const std::string binary("\r\n\x03\x11\x13\x7f\0\xff", 8);
  device_->Write(Bytes(binary));
  EXPECT_EQ(pty_.Collect(binary.size()), binary);
  pty_.Send(binary);
  ASSERT_EQ(device_->WaitReadable(1000, wake_), WaitResult::kReady);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(device_->InputQueued(), binary.size());
  EXPECT_EQ(ReadAll(*device_), binary);
  EXPECT_EQ(device_->Read(std::span<std::uint8_t>()), 0u);
}

TEST_F(PosixDeviceTest, WaitForByteSeesSplitArrivalsAndKeepsThemQueued) {
  std::thread sender([&] {
    pty_.Send("part one ");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pty_.Send("and two>tail");
  });
  EXPECT_EQ(device_->WaitForByte('>', 2000, wake_), WaitResult::kReady);
  sender.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(device_->InputQueued(), 21u);
  EXPECT_EQ(ReadAll(*device_), "part one and two>tail");
  // The byte already handed out does not satisfy the next wait.
  EXPECT_EQ(device_->WaitForByte('>', 50, wake_), WaitResult::kTimeout);
}

// The port's event watcher samples the same device and pulls waiting bytes into the look-ahead; a wait on
// another thread must still see them at once instead of sleeping to its time limit.
TEST_F(PosixDeviceTest, AWaitSeesBytesThatAnotherThreadPulledIntoTheLookAhead) {
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    while (!stop) {
      (void)device_->InputQueued();
      (void)device_->WaitForByte('\n', 0, -1);
    }
  });
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 300; ++i) {
    // The line arrives while the wait is starting, so that the watcher may take it in between.
    std::thread sender([&, i] {
      std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 20));
      pty_.Send("line\n");
    });
    const auto start = std::chrono::steady_clock::now();
    const WaitResult result = device_->WaitForByte('\n', 2000, wake_);
    sender.join();
    ASSERT_EQ(result, WaitResult::kReady) << "exchange " << i;
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    std::string got;
    while (got.find('\n') == std::string::npos) got += ReadAll(*device_);
  }
  stop = true;
  watcher.join();
  EXPECT_LT(slowest, std::chrono::milliseconds(500));
}

TEST_F(PosixDeviceTest, WaitsEndOnTheWakeEventOrTheirTime) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(device_->WaitReadable(60, wake_), WaitResult::kTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(55));
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(wake_, &one, sizeof one), 8);
  EXPECT_EQ(device_->WaitReadable(-1, wake_), WaitResult::kWoken);
  EXPECT_EQ(device_->WaitForByte('x', -1, wake_), WaitResult::kWoken);
  // Data wins over the wake event: what arrived is not reported as a failure.
  pty_.Send("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(device_->WaitForByte('x', -1, wake_), WaitResult::kReady);
  EXPECT_EQ(device_->WaitWritable(0, wake_), WaitResult::kReady);
}

TEST_F(PosixDeviceTest, PurgeDropsQueuedInputIncludingTheLookAhead) {
  pty_.Send("abc>def");
  ASSERT_EQ(device_->WaitForByte('>', 1000, wake_), WaitResult::kReady);
  device_->Purge();
  EXPECT_EQ(device_->InputQueued(), 0u);
  EXPECT_EQ(ReadAll(*device_), "");
}

TEST_F(PosixDeviceTest, ConfigureMapsTheControlBlock) {
  LineSettings s;
  s.baud_rate = 256000;
  s.parity = 2;
  s.stop_bits = 2;
  s.data_bits = 7;
  s.flags = 0x0301;  // XON/XOFF both ways
  device_->Configure(s);
  const LineSettings back = device_->ReadSettings();
  EXPECT_EQ(back.baud_rate, 256000u);
  EXPECT_EQ(back.stop_bits, 2);
  EXPECT_EQ(back.flags & 0x0300u, 0x0300u);
  // A pty always runs 8 bits without parity whatever it is told; a UART keeps both (not checkable here).
  EXPECT_EQ(back.data_bits, 8);
  for (int bad_bits : {4, 9}) {
    s.data_bits = bad_bits;
    try {
      device_->Configure(s);
      ADD_FAILURE() << bad_bits << " data bits accepted";
    } catch (const std::system_error& error) {
      EXPECT_EQ(error.code().value(), EINVAL);
    }
  }
}

TEST_F(PosixDeviceTest, NullStripDropsNulsOnReceive) {
  LineSettings s;
  s.flags = 0x0801;
  device_->Configure(s);
  pty_.Send(std::string("a\0b\0\0c", 6));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(device_->InputQueued(), 3u);
  EXPECT_EQ(ReadAll(*device_), "abc");
}

TEST_F(PosixDeviceTest, TheLineIsClaimedExclusively) {
  try {
    PosixSerialDevice::Open(pty_.SlavePath());
    ADD_FAILURE() << "second open succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EBUSY);
  }
  device_.reset();
  EXPECT_NO_THROW(PosixSerialDevice::Open(pty_.SlavePath()));
}

// The plain-words line of a refused open or a failed port call, for each cause a user can act on.
TEST(PortWords, NameThePortAndTheCause) {
  struct Case {
    int code;
    const char* words;
  } cases[] = {
      {ENOENT, "Cannot open /dev/ttyUSB7: no such device"},
      {ENXIO, "Cannot open /dev/ttyUSB7: no such device"},
      {EBUSY, "Cannot open /dev/ttyUSB7: it is in use by another program"},
      {EACCES,
       "Cannot open /dev/ttyUSB7: permission denied: join the group dialout (sudo usermod -aG dialout "
       "$USER, then log in again)"},
      {-1, "Cannot open /dev/ttyUSB7: it is not a serial port"},
  };
  for (const Case& c : cases) EXPECT_EQ(PortOpenWords("/dev/ttyUSB7", c.code), c.words) << c.code;
  EXPECT_EQ(PortFailureWords(EIO), "The port stopped working: was the adapter unplugged?");
  EXPECT_EQ(PortFailureWords(ENOTTY), "This port has no modem lines.");
}

// A port another program holds: the open says so.
TEST_F(PosixDeviceTest, APortInUseSaysSo) {
  TComm port;
  port.SetEventsEnabled(false);
  port.SetDeviceName(pty_.SlavePath());
  try {
    port.Open();
    ADD_FAILURE() << "opened a claimed line";
  } catch (const ECommError& error) {
    EXPECT_EQ(std::string(error.what()), "Error accessing specified device (Error: 16) \nCannot open " +
                                             pty_.SlavePath() + ": it is in use by another program");
  }
}

TEST_F(PosixDeviceTest, HangUpOfTheFarEndIsAnErrorNotASpin) {
  PtyPair other;
  auto device = PosixSerialDevice::Open(other.SlavePath());
  ::close(other.Master());
  EXPECT_THROW(device->WaitForByte('>', -1, wake_), std::system_error);
  EXPECT_THROW(device->WaitReadable(-1, wake_), std::system_error);
}

}  // namespace
}  // namespace zembrix
