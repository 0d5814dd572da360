// The exchange patterns and transfers against a scripted programmer, over the simulated backend and over
// a real pseudo-terminal through the POSIX backend.
#include <gtest/gtest.h>

#include "devices/errors.h"
#include "devices/protocol.h"
#include "link/send_thread.h"
#include "scripted_programmer.h"

namespace zembrix {
namespace {

using testing::Backend;
using testing::ScriptedLine;

// Runs fn as a socket routine on a transport thread and returns the text of what escaped it, if anything.
std::optional<std::string> RunRoutine(TComm& comm, const std::function<void(TSendThread&)>& fn) {
  comm.Open();
  auto thread = TSendThread::Create(true, comm);
  TSendThread* raw = thread.get();
  std::optional<std::string> error;
  thread->OnRun = [raw, &fn] {
    raw->Purge();
    raw->SetTimeouts(1000, 1, 1000, 1, 1000, 1);
    raw->SetEventChar('\n');
    fn(*raw);
  };
  thread->OnException = [&error](const std::string& text) { error = text; };
  thread->Resume();
  EXPECT_TRUE(thread->WaitFor(10000));
  comm.Close();
  return error;
}

std::string Echo(const std::string& line, const std::string& after) {
  return line + after;
}

class ProtocolTest : public ::testing::TestWithParam<Backend> {};

TEST(HeadLines, FormatAndRange) {
  EXPECT_EQ(BlockHeadLine('R', 0, 0x1FF, kNoSelector), "R 0000 01FF\r");
  EXPECT_EQ(BlockHeadLine('W', 0x10, 0xFFFF, 1), "W 0010 FFFF 1\r");
  EXPECT_THROW(BlockHeadLine('R', 0, 0x10000, kNoSelector), ERangeError);
  EXPECT_EQ(ProgressPercent(1, 8), 12);  // 12.5: halves go to even
  EXPECT_EQ(ProgressPercent(3, 8), 38);  // 37.5
  EXPECT_EQ(ProgressPercent(5, 5), 100);
}

TEST_P(ProtocolTest, BlockReadIntoImageWithProgress) {
  ScriptedLine line(GetParam(), [](const std::string& l) -> std::string {
    if (l == "R 0000 0003 1\r") return Echo(l, "\r\n0000=0102\r\n0002=0304\r\n>");
    return "?";
  });
  const TAreaData area{"EE", "EEPROM", 0, 3, 8, "", AreaKind::akEeprom};
  std::vector<std::uint8_t> store(4, 0xFF);
  std::vector<int> percents;
  int resets = 0;
  const TransferProgress progress{[&] { ++resets; }, [&](int p) { percents.push_back(p); }};
  EXPECT_EQ(
      RunRoutine(line.Comm(), [&](TSendThread& t) { ReadAreaToStore(t, area, store, 2, 1, &progress); }),
      std::nullopt);
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(resets, 1);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(line.Lines(), (std::vector<std::string>{"R 0000 0003 1\r"}));
}

TEST_P(ProtocolTest, ExchangeFaults) {
  // Each exchange answered wrongly, with the message it must end with.
  ScriptedLine line(GetParam(), [](const std::string& l) -> std::string {
    if (l == "R 0000 01FF\r") return "R 0000 01ff\r";     // echo with lower-case digits
    if (l == "E\r") return Echo(l, "\r\n-");              // erase answered with the data prompt
    if (l == "W 0000 0000 2\r") return Echo(l, "\r\n>");  // value head answered as complete
    if (l == "W 0001 0001 2\r") return Echo(l, "\r\n-");  //
    if (l == "3C\r") return Echo(l, "\r\n-");             // value answered with the wrong prompt
    if (l == "W 0000 0000\r") return Echo(l, "\r\n-");    // block write head fine ...
    if (l == "FF\r") return "XX\r\r\n-";                  // ... its data line not echoed
    if (l == "R 0 0 2\r") return "R 0 0 3\r\r\n";         // another line echoed
    return "?";
  });
  MemoryImage image;
  std::vector<std::uint8_t> store(0x400, 0);
  struct Case {
    const char* name;
    std::function<void(TSendThread&)> run;
    const char* message;
  } cases[] = {
      {"read",
       [&](TSendThread& t) {
         ReadAreaToStore(t, {"C", "CODE", 0, 0x1FF, 8, ""}, store, 2, -1, nullptr);
       },
       kNotAnswer},
      {"erase", [](TSendThread& t) { ExchangeCommand(t, "E\r"); }, kNotValidAnswer},
      {"value head",
       [](TSendThread& t) {
         WriteAreaValue(t, {"L", "LOCKBITS", 0, 0, 8, ""}, "3C", 2);
       },
       kNotAnswer},
      {"value line",
       [](TSendThread& t) {
         WriteAreaValue(t, {"L", "LOCKBITS", 1, 1, 8, ""}, "3C", 2);
       },
       kNotValidAnswer},
      {"data line",
       [&](TSendThread& t) {
         WriteAreaFromImage(t, {"C", "CODE", 0, 0, 8, ""}, image, 2, -1, nullptr);
       },
       kNotValidAnswer},
      {"fixed", [](TSendThread& t) { ExchangeFixedReply(t, kReadFuseLine, kFuseReplyChars, 2); }, kNotAnswer},
      {"range",
       [&](TSendThread& t) {
         ReadAreaToStore(t, {"C", "CODE", 0, 0x10000, 8, ""}, store, 2, -1, nullptr);
       },
       "Range check error"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunRoutine(line.Comm(), c.run), c.message) << c.name;
}

TEST_P(ProtocolTest, BlockWriteSendsEveryByteOfTheArea) {
  ScriptedLine line(GetParam(), [](const std::string& l) { return Echo(l, "\r\n-"); });
  // 18 cells of 16 bits: 36 image bytes, sixteen values a line.
  MemoryImage image;
  image.SetDataSize(DataSize::dsWord);
  image.SetDataCount(36);
  for (int i = 0; i < 36; ++i) image.SetByte(i, static_cast<std::uint8_t>(i));
  std::vector<int> percents;
  const TransferProgress progress{nullptr, [&](int p) { percents.push_back(p); }};
  EXPECT_EQ(
      RunRoutine(line.Comm(),
                 [&](TSendThread& t) {
                   WriteAreaFromImage(t, {"C", "CODE", 0x10, 0x21, 14, ""}, image, 2, kNoSelector, &progress);
                 }),
      std::nullopt);
  const auto lines = line.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "W 0010 0021\r");
  EXPECT_EQ(lines[1], "000102030405060708090A0B0C0D0E0F\r");
  EXPECT_EQ(lines[3], "20212223\r");
  EXPECT_EQ(percents, (std::vector<int>{44, 89, 100}));
}

TEST_P(ProtocolTest, FixedRepliesValueWritesAndBufferReads) {
  ScriptedLine line(GetParam(), [](const std::string& l) -> std::string {
    if (l == "R 0 0 2\r") return Echo(l, "\r\n3C\r\n>");
    if (l == "R 0 0 3\r") return Echo(l, "\r\n1E9307\r\n>");
    if (l == "W 2000 2003 2\r") return Echo(l, "\r\n-");
    if (l == "3FF13FF23FFA3FFB\r") return Echo(l, "\r\n>");
    if (l == "E 0 FF\r") return Echo(l, "\r\n>");
    if (l == "R 2000 2001 2\r") return Echo(l, "\r\n2000=3FF13FF2\r\n>");
    return "?";
  });
  std::string fuse, signature;
  std::vector<std::uint8_t> buffer(128, 0);
  EXPECT_EQ(RunRoutine(line.Comm(),
                       [&](TSendThread& t) {
                         fuse = ExchangeFixedReply(t, kReadFuseLine, kFuseReplyChars, 2);
                         signature = ExchangeFixedReply(t, kReadSignatureLine, kSignatureReplyChars, 6);
                         WriteAreaValue(t, {"ID", "ID", 0x2000, 0x2003, 14, ""}, "3FF13FF23FFA3FFB", 2);
                         ExchangeCommand(t, "E 0 FF\r");
                         ReadAreaToBuffer(t, {"ID", "ID", 0x2000, 0x2001, 14, ""}, buffer, 127, 4, 2);
                       }),
            std::nullopt);
  EXPECT_EQ(fuse, "3C");
  EXPECT_EQ(signature, "1E9307");
  EXPECT_EQ(buffer[0], 0xF1);
  EXPECT_EQ(buffer[1], 0xF2);
}

// Values beyond the image end the read with an error instead of vanishing: more than the head line asked
// for, or the right count into an image made smaller than its area.
TEST_P(ProtocolTest, BlockReadPastTheImageFails) {
  ScriptedLine line(GetParam(), [](const std::string& l) { return Echo(l, "\r\n0000=010203\r\n>"); });
  std::vector<std::uint8_t> store(2, 0);
  auto error = RunRoutine(line.Comm(), [&](TSendThread& t) {
    ReadAreaToStore(t, {"C", "CODE", 0, 1, 8, ""}, store, 2, -1, nullptr);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, std::string(kNotValidAnswer) + "\nThe programmer sent 3 values where 2 were asked for.");
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2}));
  error = RunRoutine(line.Comm(), [&](TSendThread& t) {
    ReadAreaToStore(t, {"C", "CODE", 0, 2, 8, ""}, store, 2, -1, nullptr);
  });
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("more data than the memory image holds"), std::string::npos);
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ProtocolTest, ::testing::Values(Backend::kSimulated, Backend::kPty),
                         [](const auto& info) {
                           return info.param == Backend::kSimulated ? "Simulated" : "Pty";
                         });

// A serial line delivers the end marker a moment after the last LF: the read still ends with it.
TEST(ProtocolOverPty, EndMarkerArrivingLate) {
  ScriptedLine line(Backend::kPty, [](const std::string& l) {
    return Echo(l, std::string("\r\n0000=0102\r\n") + testing::kPause + ">");
  });
  std::vector<std::uint8_t> store(2, 0);
  EXPECT_EQ(RunRoutine(line.Comm(),
                       [&](TSendThread& t) {
                         ReadAreaToStore(t, {"C", "CODE", 0, 1, 8, ""}, store, 2, -1, nullptr);
                       }),
            std::nullopt);
  EXPECT_EQ(store, (std::vector<std::uint8_t>{1, 2}));
}

// No ">" after the last data line: the wait for the next LF ends with the transport time-out.
TEST(ProtocolTimeout, MissingEndMarker) {
  ScriptedLine line(Backend::kSimulated, [](const std::string& l) { return Echo(l, "\r\n0000=01\r\n"); });
  std::vector<std::uint8_t> store(1, 0);
  const auto error = RunRoutine(line.Comm(), [&](TSendThread& t) {
    ReadAreaToStore(t, {"C", "CODE", 0, 0, 8, ""}, store, 2, -1, nullptr);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->rfind("WaitForSingleObject error: ", 0), 0u) << *error;
  EXPECT_EQ(store[0], 1);
}

}  // namespace
}  // namespace zembrix
