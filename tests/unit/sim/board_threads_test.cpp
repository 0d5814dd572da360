// The board is driven from the transport thread while a test looks at it and flips its switches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "board_test_support.h"

namespace zembrix {
namespace {

TEST(BoardThreads, ReceiveRunsAlongsideInspection) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  std::atomic<bool> done{false};
  std::thread transport([&] {
    for (int i = 0; i < 500; ++i) testing::Talk(board, "W 0 0 1\r5A\rR 0 0 1\r");
    done = true;
  });
  while (!done) {
    board.SetFaults(board.Faults());
    EXPECT_NE(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 0), 0);
    (void)board.ReceivedLines().size();
  }
  transport.join();
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 0), 0x5A);
}

}  // namespace
}  // namespace zembrix
