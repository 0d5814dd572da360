// The STK500 version 1 frames, the check of answers and the conversation's recovery: a board that starts
// late, one that is silent or speaks something else, one that loses step or refuses a command. The
// conversation with the real ArduinoISP sketch is tested end to end (tests/e2e, arduino_isp cases).
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "adapters/stk500/stk500_codec.h"
#include "adapters/stk500/stk500_programmer.h"

namespace zembrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using stk500::AnswerStatus;

TEST(Stk500Frames, AreTheProtocolsBytes) {
  stk500::DeviceParameters m328p;
  m328p.fuse_bytes = 3;
  m328p.polling = true;
  m328p.flash_page = 128;
  m328p.eeprom_size = 1024;
  m328p.eeprom_page = 4;
  m328p.flash_size = 32768;
  m328p.reset_disable_fuse = true;
  const std::uint8_t data[] = {0xAA, 0x55, 0x20};
  const struct {
    stk500::Frame frame;
    Bytes bytes;
    std::size_t answer_data;
  } cases[] = {
      {stk500::GetSync(), {0x30, 0x20}, 0},
      {stk500::GetSignOn(), {0x31, 0x20}, 7},
      {stk500::GetParameter(0x81), {0x41, 0x81, 0x20}, 1},
      {stk500::SetDevice(m328p),
       {0x42, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x03, 0xFF, 0xFF,
        0xFF, 0xFF, 0x00, 0x80, 0x04, 0x00, 0x00, 0x00, 0x80, 0x00, 0x20},
       0},
      {stk500::SetDeviceExt(m328p), {0x45, 0x05, 0x04, 0xD7, 0xA0, 0x01, 0x20}, 0},
      {stk500::EnterProgMode(), {0x50, 0x20}, 0},
      {stk500::LeaveProgMode(), {0x51, 0x20}, 0},
      {stk500::LoadAddress(0x1234), {0x55, 0x34, 0x12, 0x20}, 0},
      {stk500::Universal(0x30, 0x00, 0x02, 0x00), {0x56, 0x30, 0x00, 0x02, 0x00, 0x20}, 1},
      {stk500::ProgPage(stk500::Memory::kFlash, data), {0x64, 0x00, 0x03, 'F', 0xAA, 0x55, 0x20, 0x20}, 0},
      {stk500::ReadPage(stk500::Memory::kEeprom, 256), {0x74, 0x01, 0x00, 'E', 0x20}, 256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.frame.bytes, c.bytes) << c.frame.name;
    EXPECT_EQ(c.frame.answer_data, c.answer_data) << c.frame.name;
  }
  EXPECT_THROW(stk500::ReadPage(stk500::Memory::kFlash, 257), std::length_error);
  EXPECT_THROW(stk500::ProgPage(stk500::Memory::kFlash, {}), std::length_error);
}

TEST(Stk500Answers, AreCheckedWhole) {
  const stk500::Frame universal = stk500::Universal(0x50, 0, 0, 0);
  const struct {
    Bytes answer;
    AnswerStatus status;
  } cases[] = {
      {{0x14, 0x62, 0x10}, AnswerStatus::kOk},
      {{0x14, 0x62, 0x11}, AnswerStatus::kFailed},
      {{0x14, 0x62, 0x13}, AnswerStatus::kNoDevice},
      {{0x15}, AnswerStatus::kNoSync},
      {{0x14, 0x62}, AnswerStatus::kGarbled},              // cut short
      {{0x14, 0x62, 0x10, 0x10}, AnswerStatus::kGarbled},  // too long
      {{0x10, 0x62, 0x10}, AnswerStatus::kGarbled},        // no INSYNC first
      {{0x14, 0x62, 0x14}, AnswerStatus::kGarbled},        // no closing status
      {{}, AnswerStatus::kGarbled},
  };
  for (const auto& c : cases) {
    std::span<const std::uint8_t> data;
    EXPECT_EQ(stk500::CheckAnswer(universal, c.answer, &data), c.status) << testing::PrintToString(c.answer);
    if (c.status == AnswerStatus::kOk) {
      EXPECT_EQ(Bytes(data.begin(), data.end()), Bytes{0x62});
    }
  }
  EXPECT_EQ(stk500::AnswerRest(universal, 0x14), 2u);
  EXPECT_EQ(stk500::AnswerRest(universal, 0x15), 0u);
  EXPECT_EQ(stk500::AnswerRest(universal, 0x00), 0u);
}

// A board at the far end of the line: answer(command) gives the bytes it sends back to one command (the
// frame as written); silent until `start_after` commands have gone by, as a board still in its bootloader.
class FakeBoard : public Stk500Line {
 public:
  std::function<Bytes(const Bytes&)> answer;
  int start_after = 0;
  int resets = 0;
  std::vector<Bytes> written;

  void Write(std::span<const std::uint8_t> bytes) override {
    written.emplace_back(bytes.begin(), bytes.end());
    if (start_after > 0) {
      --start_after;
      return;
    }
    const Bytes reply = answer(written.back());
    queued_.insert(queued_.end(), reply.begin(), reply.end());
  }
  std::size_t Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds) override {
    std::size_t n = 0;
    while (n < buffer.size() && !queued_.empty()) {
      buffer[n++] = queued_.front();
      queued_.pop_front();
    }
    return n;
  }
  void Purge() override { queued_.clear(); }
  void SetResetLines(bool asserted) override { resets += asserted ? 1 : 0; }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  std::deque<std::uint8_t> queued_;
};

// The answers of a working ArduinoISP-like board, for the commands these tests send.
Bytes InStep(const Bytes& command) {
  switch (command[0]) {
    case stk500::kGetSignOn:
      return {0x14, 'A', 'V', 'R', ' ', 'I', 'S', 'P', 0x10};
    case stk500::kGetParameter:
      return {0x14, static_cast<std::uint8_t>(command[1] == 0x80 ? 2 : command[1] == 0x81 ? 1 : 18), 0x10};
    case stk500::kUniversal:
      return {0x14, 0x1E, 0x10};
    default:
      return {0x14, 0x10};
  }
}

TEST(Stk500Programmer, ConnectsOnceTheBoardHasStartedAndSaysWhatItIs) {
  FakeBoard board;
  board.answer = InStep;
  board.start_after = 5;  // the bootloader's time after the reset
  Stk500Programmer programmer(board, "/dev/ttyACM0");
  programmer.Connect();
  EXPECT_TRUE(programmer.Connected());
  EXPECT_EQ(programmer.Identity(), "AVR ISP, hardware 2, firmware 1.18");
  EXPECT_EQ(board.resets, 1);
  EXPECT_EQ(programmer.Universal(0x30, 0, 0, 0), 0x1E);
}

TEST(Stk500Programmer, NamesWhyNoBoardAnswers) {
  const struct {
    std::function<Bytes(const Bytes&)> answer;
    const char* text;
  } cases[] = {
      {[](const Bytes&) { return Bytes{}; }, "No Arduino answers at /dev/ttyUSB0"},
      // A bootloader at another speed, a sketch that prints: bytes, but never in step.
      {[](const Bytes&) {
         return Bytes{'h', 'i', '\n'};
       },
       "answers, but not in the STK500 protocol"},
  };
  for (const auto& c : cases) {
    FakeBoard board;
    board.answer = c.answer;
    Stk500Programmer programmer(board, "/dev/ttyUSB0");
    try {
      programmer.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EStk500Error& error) {
      EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
    }
    EXPECT_FALSE(programmer.Connected());
  }
}

TEST(Stk500Programmer, BringsABoardOutOfStepBackAndSendsTheCommandAgain) {
  FakeBoard board;
  int lost = 1;
  board.answer = [&](const Bytes& command) {
    if (command[0] == stk500::kLoadAddress && lost-- > 0) return Bytes{stk500::kNoSync};
    return InStep(command);
  };
  Stk500Programmer programmer(board, "p");
  programmer.LoadAddress(0x40);
  EXPECT_EQ(programmer.Counts().resyncs, 1u);
  // The load, GET_SYNC, the load again.
  ASSERT_EQ(board.written.size(), 3u);
  EXPECT_EQ(board.written[1], (Bytes{0x30, 0x20}));
  EXPECT_EQ(board.written[2], board.written[0]);
}

TEST(Stk500Programmer, FailsWithTheCauseWhenTheBoardStaysOutOfStepRefusesOrGoesSilent) {
  const struct {
    std::function<Bytes(const Bytes&)> answer;
    const char* text;
    std::size_t commands;  // a refusal is not sent again
  } cases[] = {
      {[](const Bytes&) { return Bytes{stk500::kNoSync}; },
       "The Arduino at p lost step during PROG_PAGE and did not answer GET_SYNC in step again.", 9},
      {[](const Bytes& c) {
         return c[0] == stk500::kProgPage ? Bytes{0x14, 0x11} : InStep(c);
       },
       "The Arduino at p refused PROG_PAGE (it answered STK_FAILED).", 1},
      {[](const Bytes& c) {
         return c[0] == stk500::kProgPage ? Bytes{0x14, 0x13} : InStep(c);
       },
       "The Arduino at p has no device parameters for PROG_PAGE (it answered STK_NODEVICE).", 1},
      {[](const Bytes&) { return Bytes{}; }, "The Arduino at p stopped answering during PROG_PAGE.", 9},
  };
  const std::uint8_t page[] = {1, 2, 3, 4};
  for (const auto& c : cases) {
    FakeBoard board;
    board.answer = c.answer;
    Stk500Programmer programmer(board, "p");
    try {
      programmer.ProgPage(stk500::Memory::kFlash, page);
      ADD_FAILURE() << "succeeded";
    } catch (const EStk500Error& error) {
      EXPECT_STREQ(error.what(), c.text);
    }
    EXPECT_EQ(board.written.size(), c.commands) << c.text;
  }
}

TEST(Stk500Programmer, CountsTheBytesOnTheWire) {
  FakeBoard board;
  board.answer = [](const Bytes& command) {
    Bytes reply{0x14};
    if (command[0] == stk500::kReadPage) reply.insert(reply.end(), command[2], 0xA5);
    reply.push_back(0x10);
    return reply;
  };
  Stk500Programmer programmer(board, "p");
  std::vector<std::uint8_t> data(128);
  programmer.LoadAddress(0);
  programmer.ReadPage(stk500::Memory::kFlash, data);
  EXPECT_EQ(data, std::vector<std::uint8_t>(128, 0xA5));
  EXPECT_EQ(programmer.Counts().sent, 4u + 5u);
  EXPECT_EQ(programmer.Counts().received, 2u + 130u);
  EXPECT_EQ(programmer.Counts().commands, 2u);
}

}  // namespace
}  // namespace zembrix
