// Line noise and a host that gets everything wrong: the board never throws, never grows without bound,
// and after ETX answers as on the first day.
#include <gtest/gtest.h>

#include <random>

#include "board_test_support.h"

namespace zembrix {
namespace {

TEST(BoardNoise, SurvivesRandomInputAndRecoversOnEtx) {
  std::mt19937 random(20261220);
  // Mostly the protocol's own characters, so that the noise reaches deep into commands and writes.
  const std::string alphabet = "RWESrwes0123456789ABCDEFabcdef    \r\r\r\n\x03=->";
  ProgrammerBoard board(BoardFamily::kAvr);
  for (int round = 0; round < 200; ++round) {
    std::string noise;
    for (int i = 0; i < 2000; ++i) {
      noise += random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    if (round % 50 == 10) board.SelectFamily(static_cast<BoardFamily>(2 + random() % 3));
    ASSERT_NO_THROW(testing::Talk(board, noise)) << round;
  }
  EXPECT_LE(board.ReceivedLines().size(), ProgrammerBoard::kReceivedLinesKept);
  EXPECT_EQ(
      testing::Talk(board, "\x03S 3\rR 0 0 3\r"),
      "\r\n" + std::string(ProgrammerBoard::kIdentification) + "\r\n>S 3\r\r\n>R 0 0 3\r\r\n1E9307\r\n>");
}

}  // namespace
}  // namespace zembrix
