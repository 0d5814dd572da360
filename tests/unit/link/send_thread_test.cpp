// The transport thread on both backends: the simulated line and a pseudo-terminal whose master the test
// drives. Routines run on the real thread; the test waits for its end and looks at what escaped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "line_fixtures.h"
#include "link/comm_errors.h"
#include "link/main_thread_calls.h"
#include "link/send_thread.h"
#include "link/send_thread_slot.h"

namespace zembrix {
namespace {

using testing::Backend;
using testing::TestLine;
using Clock = std::chrono::steady_clock;

class SendThreadTest : public ::testing::TestWithParam<Backend> {
 protected:
  SendThreadTest() : line_(GetParam()) {}
  void SetUp() override {
    SetThreadExceptionReporter([this](const std::string& caption, const std::string& text) {
      std::lock_guard lock(mutex_);
      reports_.push_back(caption + ": " + text);
    });
    line_.Open();
  }
  void TearDown() override { SetThreadExceptionReporter(nullptr); }

  // Runs routine on a fresh thread and returns what escaped it ("" when nothing did).
  std::string Run(std::function<void(TSendThread&)> routine) {
    thread_ = TSendThread::Create(true, line_.comm);
    TSendThread& thread = *thread_;
    thread.OnRun = [&thread, routine] { routine(thread); };
    thread.Resume();
    EXPECT_TRUE(thread.WaitFor(10000));
    return thread.EscapedMessage().value_or("");
  }
  std::vector<std::string> Reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  void FeedLater(std::string bytes, int delay_ms) {
    feeder_ = std::thread([this, bytes, delay_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      line_.Feed(bytes);
    });
  }
  ~SendThreadTest() override {
    if (feeder_.joinable()) feeder_.join();
  }

  TestLine line_;
  std::shared_ptr<TSendThread> thread_;
  std::thread feeder_;
  std::mutex mutex_;
  std::vector<std::string> reports_;
};

TEST_P(SendThreadTest, ReadExactCollectsSplitArrivalsInOrder) {
  std::string text;
  line_.Feed("0123");
  FeedLater("456789tail", 40);
  const std::string escaped = Run([&](TSendThread& t) {
    t.SetTimeouts(20, 1, 20, 1, 100, 1);
    t.ReadExact(text, 10);
  });
  EXPECT_EQ(escaped, "");
  EXPECT_EQ(text, "0123456789");
  feeder_.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(line_.comm.Device().InputQueued(), 4u);
}

TEST_P(SendThreadTest, ReadToEvtCharHandsAtMostABufferAndLeavesTheRest) {
  line_.Feed(std::string(1499, 'a') + ">");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::size_t first = 0, second = 0;
  std::string rest;
  const std::string escaped = Run([&](TSendThread& t) {
    t.SetTimeouts(100, 1, 100, 1, 100, 1);
    t.SetEventChar('>');
    std::uint8_t buffer[kTransferBufferSize];
    first = t.ReadToEvtChar(buffer);
    second = t.Comm().Device().InputQueued();
    t.ReadToEvtCharStr(rest);  // the event character is still queued: completes at once
  });
  EXPECT_EQ(escaped, "");
  EXPECT_EQ(first, 1024u);
  EXPECT_EQ(second, 476u);
  EXPECT_EQ(rest, std::string(475, 'a') + ">");
}

TEST_P(SendThreadTest, ReadToEvtCharWaitsForALateEventCharacter) {
  FeedLater("Zembrix programmer>", 50);
  std::string text;
  const std::string escaped = Run([&](TSendThread& t) {
    t.SetEventChar('>');
    EXPECT_TRUE(t.ReadToEvtCharStr(text));
  });
  EXPECT_EQ(escaped, "");
  EXPECT_EQ(text, "Zembrix programmer>");
}

TEST_P(SendThreadTest, NoEventCharacterWithinTwoSecondsIsTheWaitError) {
  line_.Feed("no end mark");
  const auto start = Clock::now();
  const std::string escaped = Run([](TSendThread& t) {
    t.SetEventChar('>');
    std::string text;
    t.ReadToEvtCharStr(text);
  });
  const auto spent = Clock::now() - start;
  EXPECT_EQ(escaped, "WaitForSingleObject error: 110\nThe programmer did not answer within 2 s.");
  EXPECT_GE(spent, std::chrono::milliseconds(1990));
  EXPECT_LT(spent, std::chrono::milliseconds(3000));
  EXPECT_EQ(
      Reports(),
      std::vector<std::string>{
          "Thread exception: WaitForSingleObject error: 110\nThe programmer did not answer within 2 s."});
}

TEST_P(SendThreadTest, StopDuringAPendingWaitEndsInTheSilentAbortPromptly) {
  SendThreadSlot slot;
  auto thread = TSendThread::Create(true, line_.comm);
  ASSERT_TRUE(slot.Assign(thread));
  std::atomic<bool> waiting{false};
  thread->OnRun = [&] {
    thread->SetTimeouts(0, 0, 0, 0, 0, 1);  // no limit: only the stop ends the read
    waiting = true;
    std::string text;
    thread->ReadExact(text, 10);
  };
  thread->OnDone = [&] { slot.Clear(); };
  thread->Resume();
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto stop = Clock::now();
  EXPECT_TRUE(slot.RequestStop(true));
  EXPECT_TRUE(slot.WaitUntilClear(std::chrono::milliseconds(1000)));
  EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(50));
  ASSERT_TRUE(thread->WaitFor(1000));
  EXPECT_EQ(thread->EscapedMessage(), "Operation aborted");
  EXPECT_FALSE(slot.RequestStop(true));  // nothing left to signal
}

TEST_P(SendThreadTest, WakeWithoutStopFailsTheWaitWithItsOwnError) {
  auto thread = TSendThread::Create(true, line_.comm);
  thread->OnRun = [&] {
    thread->SetEventChar('>');
    thread->SetWakeEvent();
    std::string text;
    thread->ReadToEvtCharStr(text);
  };
  thread->Resume();
  ASSERT_TRUE(thread->WaitFor(1000));
  EXPECT_EQ(thread->EscapedMessage(), "GetOverlappedResult error: 125");
}

TEST_P(SendThreadTest, WriteStrSendsAtMostOneBuffer) {
  std::string long_text;
  for (int i = 0; i < 1500; ++i) long_text += static_cast<char>('A' + i % 26);
  bool all_out = false;
  EXPECT_EQ(Run([&](TSendThread& t) { all_out = t.WriteStr(long_text); }), "");
  EXPECT_TRUE(all_out);
  EXPECT_EQ(line_.Written(1024), long_text.substr(0, 1024));
}

TEST_P(SendThreadTest, EmptyTransfersEndInTheSilentAbort) {
  const std::function<void(TSendThread&)> routines[] = {
      [](TSendThread& t) { t.WriteStr(""); },
      [](TSendThread& t) {
        std::string text;
        t.ReadExact(text, 0);
      },
      [](TSendThread& t) {
        std::uint8_t b;
        t.ReadBlock(0, &b);
      },
      [](TSendThread& t) { t.WriteBlock(0, nullptr); },
  };
  for (const auto& routine : routines) EXPECT_EQ(Run(routine), "Operation aborted");
  EXPECT_EQ(Reports().size(), 4u);
}

TEST_P(SendThreadTest, ReadBlockReturnsWhatCameWithinTheTimeouts) {
  line_.Feed("abc");
  std::size_t got = 99;
  const auto start = Clock::now();
  EXPECT_EQ(Run([&](TSendThread& t) {
              t.SetTimeouts(30, 1, 1000, 1, 100, 1);  // total 1000 + 1 per byte, 30 between bytes
              std::uint8_t buffer[64];
              got = t.ReadBlock(64, buffer);
            }),
            "");
  EXPECT_EQ(got, 3u);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));  // the gap limit, not the total
}

TEST_P(SendThreadTest, ExceptionInOnRunRunsOnDoneBeforeTheReport) {
  std::vector<std::string> order;
  std::mutex order_mutex;
  SetThreadExceptionReporter([&](const std::string& caption, const std::string& text) {
    std::lock_guard lock(order_mutex);
    order.push_back(caption + "|" + text);
  });
  auto thread = TSendThread::Create(true, line_.comm);
  thread->OnRun = [] { throw std::runtime_error("Is not answer from programmer!"); };
  thread->OnDone = [&] {
    std::lock_guard lock(order_mutex);
    order.push_back("done");
  };
  thread->Resume();
  ASSERT_TRUE(thread->WaitFor(1000));
  EXPECT_EQ(order, (std::vector<std::string>{"done", "Thread exception|Is not answer from programmer!"}));
}

TEST_P(SendThreadTest, SyncCallRunsThroughTheInstalledHandlerAndCarriesExceptionsBack) {
  std::atomic<int> handled{0};
  SetSyncCallHandler([&](const std::function<void()>& fn) {
    ++handled;
    fn();
  });
  int value = 0;
  const std::string escaped = Run([&](TSendThread& t) {
    t.SyncCall([&] { value = 42; });
    t.SyncCall([] { throw std::runtime_error("from the main thread"); });
  });
  SetSyncCallHandler(nullptr);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(escaped, "from the main thread");
}

TEST_P(SendThreadTest, EventCharacterOfTheComponentComesBackOnUpdate) {
  Run([](TSendThread& t) { t.SetEventChar('\n'); });
  EXPECT_EQ(line_.comm.DeviceSettings().evt_char, '\n');
  EXPECT_EQ(line_.comm.EventMask(), EV_RXFLAG);
  line_.comm.SetBaudRate(br57600);
  EXPECT_EQ(line_.comm.DeviceSettings().evt_char, 0);
}

TEST_P(SendThreadTest, TimeoutsAreMultipliedAndOverflowIsRefused) {
  Run([](TSendThread& t) { t.SetTimeouts(100, 1, 100, 1, 100, 2); });
  EXPECT_EQ(line_.comm.Timeouts(), (CommTimeouts{200, 2, 200, 2, 200}));
  EXPECT_EQ(Run([](TSendThread& t) { t.SetTimeouts(1, 1, 1 << 30, 1, 1, 4); }), "Arithmetic overflow");
  line_.comm.Close();
  line_.Open();
  EXPECT_EQ(line_.comm.Timeouts(), CommTimeouts{});  // Open puts "return at once" back
}

TEST_P(SendThreadTest, StopRequestAfterATransferThatCompletedAtOnce) {
  line_.Feed("x>");
  std::string text;
  const std::string escaped = Run([&](TSendThread& t) {
    t.SetEventChar('>');
    t.Terminate();
    t.ReadToEvtCharStr(text);
  });
  EXPECT_EQ(escaped, "Operation aborted");
}

INSTANTIATE_TEST_SUITE_P(Backends, SendThreadTest, ::testing::Values(Backend::kSimulated, Backend::kPty),
                         [](const auto& info) { return std::string(testing::BackendName(info.param)); });

// Faults only the simulated line can inject.
class SimulatedFaultsTest : public SendThreadTest {};

TEST_P(SimulatedFaultsTest, LineErrorFlagsAfterAReadRaiseTheirSentences) {
  line_.Feed("data");
  line_.comm.ActiveSimulatedDevice()->InjectLineErrors(kErrBreak | kErrOverrun);
  const std::string escaped = Run([](TSendThread& t) {
    std::uint8_t buffer[8];
    t.ReadBlock(8, buffer);
  });
  EXPECT_EQ(escaped,
            "Error: 12\n\rThe hardware detected a break condition.\n\r"
            "A character-buffer overrun has occurred. The next character is lost.\n\r");
}

TEST_P(SimulatedFaultsTest, LineErrorsSeenDuringAnEventWaitAreReportedNotLost) {
  line_.Feed("=0102\r\n>");
  line_.comm.ActiveSimulatedDevice()->InjectLineErrors(kErrRxParity);
  EXPECT_EQ(Run([](TSendThread& t) {
              t.SetEventChar('>');
              std::string text;
              t.ReadToEvtCharStr(text);
            }),
            "Error: 4\n\rThe hardware detected a parity error.\n\r");
}

TEST_P(SimulatedFaultsTest, LineErrorsWinOverAStopAndAStopOverATransferError) {
  line_.comm.ActiveSimulatedDevice()->InjectLineErrors(kErrFrame);
  EXPECT_EQ(Run([](TSendThread& t) {
              t.Terminate();
              t.WriteStr("x");
            }),
            "Error: 8\n\rThe hardware detected a framing error.\n\r");
  EXPECT_EQ(Run([](TSendThread& t) {
              t.Terminate();
              t.WriteStr("x");
            }),
            "Operation aborted");
}

TEST_P(SimulatedFaultsTest, DroppedBytesLeaveTheReplyShort) {
  line_.peer->SetAnswer("S 3\r\n>");
  line_.comm.ActiveSimulatedDevice()->DropReceived(2);
  std::string reply;
  EXPECT_EQ(Run([&](TSendThread& t) {
              t.SetEventChar('>');
              t.WriteStr("S 3\r");
              t.ReadToEvtCharStr(reply);
            }),
            "");
  EXPECT_EQ(reply, "3\r\n>");
  line_.comm.ActiveSimulatedDevice()->DropSent(4);
  Run([](TSendThread& t) { t.WriteStr("lost"); });
  EXPECT_EQ(line_.peer->Received(), "S 3\r");
}

INSTANTIATE_TEST_SUITE_P(Simulated, SimulatedFaultsTest, ::testing::Values(Backend::kSimulated));

// Only a real tty queue can fill up (the simulated far end takes every byte at once).
class PtyLineTest : public SendThreadTest {};

TEST_P(PtyLineTest, AWriteThatCannotGoOutEndsWithinItsTimeoutAsShort) {
  // Nobody reads the master: the pty's queue fills and a write with a total limit comes back short.
  const std::string chunk(1024, 'w');
  int full_writes = 0;
  bool short_write = false;
  const auto start = Clock::now();
  EXPECT_EQ(Run([&](TSendThread& t) {
              t.SetTimeouts(100, 1, 100, 0, 30, 1);
              while (full_writes < 1000 && t.WriteStr(chunk)) ++full_writes;
              short_write = full_writes < 1000;
            }),
            "");
  EXPECT_TRUE(short_write);
  EXPECT_GT(full_writes, 0);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

INSTANTIATE_TEST_SUITE_P(Pty, PtyLineTest, ::testing::Values(Backend::kPty));

TEST(SendThreadLifetime, TheThreadOutlivesItsLastOutsideReference) {
  TestLine line(Backend::kSimulated);
  line.Open();
  std::atomic<bool> done{false};
  {
    auto thread = TSendThread::Create(true, line.comm);
    thread->OnRun = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    thread->OnDone = [&] { done = true; };
    thread->Resume();
  }
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace zembrix
