// The fault switches: each one changes exactly the part of the answer that it names.
#include <gtest/gtest.h>

#include "board_test_support.h"

namespace zembrix {
namespace {

using testing::Talk;

struct FaultCase {
  std::string name;
  BoardFaults faults;
  std::string sent;
  std::string answer;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class BoardFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BoardFault, ShapesTheAnswer) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  board.SetFaults(GetParam().faults);
  EXPECT_EQ(Talk(board, GetParam().sent), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, BoardFault,
    ::testing::Values(
        FaultCase{"NoAnswer", {.no_answer = true}, "\x03S 3\rR 0 0 3\r", ""},
        FaultCase{"WrongEcho", {.wrong_echo = true}, "R 0 1 1\r", "? 0 1 1\r\r\n0000=FFFF\r\n>"},
        FaultCase{"WrongEchoOfADataLine", {.wrong_echo = true}, "W 0 0 1\r12\r", "? 0 0 1\r\r\n-?2\r\r\n>"},
        FaultCase{
            "WrongPromptOfAValueWrite", {.wrong_prompt = true}, "W 0 0 2\rFC\r", "W 0 0 2\r\r\n>FC\r\r\n-"},
        FaultCase{"WrongPromptOfAnErase", {.wrong_prompt = true}, "E\r", "E\r\r\n-"},
        FaultCase{"WrongEndOfARead", {.wrong_prompt = true}, "R 0 0 1\r", "R 0 0 1\r\r\n0000=FF\r\n-"},
        // Detection still works on a board whose chip hangs; commands are only echoed.
        FaultCase{"NeverFinishes",
                  {.never_finishes = true},
                  "\x03S 3\rE\r",
                  "\r\n" + std::string(ProgrammerBoard::kIdentification) + "\r\n>S 3\rE\r"},
        FaultCase{"ForeignIdentification",
                  {.foreign_identification = true},
                  "\x03",
                  "\r\n" + std::string(ProgrammerBoard::kForeignIdentification) + "\r\n>"},
        FaultCase{"DropsTheSecondReceivedLine",
                  {.drop_received_line = 2},
                  "R 0 0 3\rR 0 0 2\rR 0 0 2\r",
                  "R 0 0 3\r\r\n1E9307\r\n>R 0 0 2\r\r\nFF\r\n>"},
        FaultCase{"DropsTheSecondSentDataLine",
                  {.drop_sent_line = 2},
                  "R 0 20 1\r",
                  "R 0 20 1\r\r\n0000=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n0020=FF\r\n>"}),
    [](const auto& info) { return info.param.name; });

TEST(BoardFault, DeadBoardChangesNothing) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  board.SetFaults({.no_answer = true});
  Talk(board, "W 0 0 1\r12\rE\r");
  board.SetFaults({});
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 0), 0xFF);
  EXPECT_EQ(Talk(board, "R 0 0 1\r"), "R 0 0 1\r\r\n0000=FF\r\n>");
}

TEST(BoardFault, DroppedLineIsNotCarriedOutAndCountingRestartsWithNewSwitches) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  board.SetFaults({.drop_received_line = 1});
  EXPECT_EQ(Talk(board, "W 0 0 1\r"), "");
  EXPECT_EQ(Talk(board, "12\r"), "12\r\r\nError: Unknown command\r\n!");  // never entered the write
  board.SetFaults({.drop_received_line = 1});
  EXPECT_EQ(Talk(board, "E\r"), "");
  EXPECT_EQ(Talk(board, "E\r"), "E\r\r\n>");
}

}  // namespace
}  // namespace zembrix
