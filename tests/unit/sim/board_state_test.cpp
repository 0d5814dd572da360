// The state file: the chips survive a save and a load, a bad file is refused without harm, saves replace
// the file only when complete, and the factory keeps a named file up to date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board_test_support.h"
#include "sim/board_factory.h"
#include "sim/board_state.h"

namespace zembrix {
namespace {

using testing::Talk;
namespace fs = std::filesystem;

class BoardState : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zembrix-board-state-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path dir_;
};

// A board with something in every kind of memory of every family.
void Fill(ProgrammerBoard& board) {
  board.SelectFamily(BoardFamily::kAvr);
  Talk(board, "W 0 1\r12345678\rW 1FF 1FF 1\rA5\rW 0 0 2\r3C\rW 1 1 2\r1C1\r");
  board.SetSignature(BoardFamily::kAvr, {0x1E, 0x95, 0x02});
  board.SelectFamily(BoardFamily::kPic);
  Talk(board, "W 3FF 3FF\r2ABC\rW 2007 2007 2\r3FF1\rW 2000 2003 2\r3FF13FF23FFA3FFB\r");
  board.SelectFamily(BoardFamily::kEprom);
  Talk(board, "W FFFF FFFF\r42\r");
}

std::string ReadEverything(ProgrammerBoard& board) {
  std::string all;
  board.SelectFamily(BoardFamily::kAvr);
  all += Talk(board, "R 0 1\rR 1FF 1FF 1\rR 0 0 2\rR 0 0 3\r");
  board.SelectFamily(BoardFamily::kPic);
  all += Talk(board, "R 3FF 3FF\rR 2007 2007 2\rR 2000 2003 2\r");
  board.SelectFamily(BoardFamily::kEprom);
  all += Talk(board, "R FFFF FFFF\r");
  return all;
}

TEST_F(BoardState, ChipsRoundTripThroughTheFile) {
  ProgrammerBoard written;
  Fill(written);
  const std::string expected = ReadEverything(written);
  EXPECT_NE(expected.find("0000=12345678"), std::string::npos);
  written.SaveState(dir_ / "chip.state");
  EXPECT_FALSE(written.StateChanged());

  ProgrammerBoard loaded;
  loaded.LoadState(dir_ / "chip.state");
  EXPECT_EQ(ReadEverything(loaded), expected);
  EXPECT_EQ(loaded.FuseLockValue(1), 0x1C1);
}

TEST_F(BoardState, BadFilesAreRefusedAndTheBoardKeepsItsChips) {
  ProgrammerBoard good;
  Fill(good);
  const std::string text = FormatBoardState(BoardChips{});  // just header and end
  const std::string valid = [&] {
    good.SaveState(dir_ / "good.state");
    return Contents(dir_ / "good.state");
  }();
  const std::string cut = valid.substr(0, valid.find("memory 0 16") + 30);
  for (const std::string& bad :
       {std::string(), std::string("hello\n"), cut, valid.substr(0, valid.size() - 4), text + "chip 7\n",
        std::string("zembrix-board-state 1\nmemory 0 8 FF 1\nFF\nend\n")}) {
    Write(dir_ / "bad.state", bad);
    ProgrammerBoard board;
    Fill(board);
    const std::string before = ReadEverything(board);
    EXPECT_THROW(board.LoadState(dir_ / "bad.state"), std::runtime_error) << bad;
    EXPECT_EQ(ReadEverything(board), before);
    EXPECT_EQ(Contents(dir_ / "bad.state"), bad);
  }
  EXPECT_THROW(MakeSimulatedBoard("S 3", {}, dir_ / "bad.state"), std::runtime_error);
}

TEST_F(BoardState, FailedSaveLeavesThePreviousFileAndNoLitter) {
  ProgrammerBoard board;
  Fill(board);
  // A directory in the target's place makes the final rename fail after the data was written.
  const fs::path target = dir_ / "taken.state";
  fs::create_directory(target);
  Write(target / "inside", "previous");
  EXPECT_THROW(board.SaveState(target), std::runtime_error);
  EXPECT_EQ(Contents(target / "inside"), "previous");
  EXPECT_THROW(board.SaveState(dir_ / "missing" / "x.state"), std::runtime_error);
  std::vector<fs::path> entries(fs::directory_iterator(dir_), fs::directory_iterator{});
  EXPECT_EQ(entries, std::vector<fs::path>{target});
  EXPECT_TRUE(board.StateChanged());  // nothing was saved
}

TEST_F(BoardState, FactoryLoadsTheFileAndSavesChangesWhenTheBoardGoes) {
  const fs::path file = dir_ / "sim.state";
  {
    auto board = MakeSimulatedBoard("S 3", {}, file);
    EXPECT_EQ(board->Family(), BoardFamily::kAvr);
    EXPECT_FALSE(fs::exists(file));  // a missing file starts an erased chip
    Talk(*board, "W 0 0 1\r5A\r");
  }
  ASSERT_TRUE(fs::exists(file));
  {
    // The state of another family's run leaves this chip alone; the description applies to the loaded chip.
    auto board = MakeSimulatedBoard("S 3", {{"EEPROM", 0, 0xF, 8}}, file);
    EXPECT_EQ(Talk(*board, "R 0 0 1\r"), "R 0 0 1\r\r\n0000=5A\r\n>");
    EXPECT_EQ(Talk(*board, "R 10 10 1\r"), "R 10 10 1\r\r\nError: Address out of range\r\n!");
  }
  EXPECT_THROW(MakeSimulatedBoard("S 5"), std::invalid_argument);
}

TEST_F(BoardState, FactoryTakesTheDevicesSignature) {
  const fs::path file = dir_ / "sig.state";
  {
    auto board = MakeSimulatedBoard("S 3", {}, file, "1e9502");
    EXPECT_EQ(testing::Talk(*board, "R 0 0 3\r"), "R 0 0 3\r\r\n1E9502\r\n>");
  }
  // Not six hex digits: the signature stays what the state file kept.
  for (const char* text : {"", "1E95", "1E950G", "1E950201"}) {
    auto board = MakeSimulatedBoard("S 3", {}, file, text);
    EXPECT_EQ(board->Signature(BoardFamily::kAvr), (std::array<std::uint8_t, 3>{0x1E, 0x95, 0x02})) << text;
  }
}

}  // namespace
}  // namespace zembrix
