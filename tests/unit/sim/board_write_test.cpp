// Block and value writes: the prompts while values are due, what lands in the chip, how a read gives it
// back, the chip-side rules (widths, bits that only an erase sets), erases and refused writes.
#include <gtest/gtest.h>

#include "board_test_support.h"
#include "sim/board_factory.h"

namespace zembrix {
namespace {

using testing::Talk;

TEST(BoardWrite, BlockWritePromptsUntilTheRangeIsCompleteThenReadsBack) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  // Nine words: sixteen values in the first line, two in the second.
  EXPECT_EQ(Talk(board, "W 0000 0008\r"), "W 0000 0008\r\r\n-");
  EXPECT_EQ(Talk(board, "000102030405060708090A0B0C0D0E0F\r"), "000102030405060708090A0B0C0D0E0F\r\r\n-");
  EXPECT_EQ(Talk(board, "1011\r"), "1011\r\r\n>");
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kCode, 0), 0x0001);
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kCode, 8), 0x1011);
  EXPECT_EQ(Talk(board, "R 0000 0008\r"),
            "R 0000 0008\r\r\n0000=000102030405060708090A0B0C0D0E0F\r\n0008=1011\r\n>");
  // Back in command mode: the next line is a command again.
  EXPECT_EQ(Talk(board, "R 0 0 3\r"), "R 0 0 3\r\r\n1E9307\r\n>");
}

struct RoundTrip {
  BoardFamily family;
  std::string head;  // write head line, without CR
  std::string data;  // the data line, without CR
  BoardMemory memory;
  std::uint32_t addr;
  std::uint16_t cell;     // what the chip holds afterwards
  std::string read_head;  // the read that gives it back
  std::string read_line;  // its data line, without CR LF
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.head << " / " << c.data;
}

class BoardRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(BoardRoundTrip, WrittenValuesComeBackInTheReadFormat) {
  const RoundTrip& c = GetParam();
  ProgrammerBoard board(c.family);
  EXPECT_EQ(Talk(board, c.head + "\r"), c.head + "\r\r\n-");
  EXPECT_EQ(Talk(board, c.data + "\r"), c.data + "\r\r\n>");
  EXPECT_EQ(board.Cell(c.family, c.memory, c.addr), c.cell);
  EXPECT_EQ(Talk(board, c.read_head + "\r"), c.read_head + "\r\r\n" + c.read_line + "\r\n>");
}

INSTANTIATE_TEST_SUITE_P(
    Memories, BoardRoundTrip,
    ::testing::Values(RoundTrip{BoardFamily::kAvr, "W 0010 0011 1", "A55A", BoardMemory::kEeprom, 0x11, 0x5A,
                                "R 0010 0011 1", "0010=A55A"},
                      // PIC program words keep their 14 bits.
                      RoundTrip{BoardFamily::kPic, "W 0000 0001", "FFFF1234", BoardMemory::kCode, 1, 0x1234,
                                "R 0000 0001", "0000=3FFF1234"},
                      // PIC data EEPROM: each byte travels as a 4-digit value.
                      RoundTrip{BoardFamily::kPic, "W 0000 0001 1", "00AB00CD", BoardMemory::kEeprom, 1, 0xCD,
                                "R 0000 0001 1", "0000=00AB00CD"},
                      // PIC configuration word: written as one 4-digit value, read as a byte pair.
                      RoundTrip{BoardFamily::kPic, "W 2007 2007 2", "3FF1", BoardMemory::kConfig, 0x2007,
                                0x3FF1, "R 2007 2007 2", "2007=3FF1"},
                      // PIC ID locations: four 4-digit values in one line.
                      RoundTrip{BoardFamily::kPic, "W 2000 2003 2", "3FF13FF23FFA3FFB", BoardMemory::kId,
                                0x2003, 0x3FFB, "R 2000 2003 2", "2000=3FF13FF23FFA3FFB"},
                      RoundTrip{BoardFamily::kEprom, "W FFFF FFFF", "5A", BoardMemory::kCode, 0xFFFF, 0x5A,
                                "R FFFF FFFF", "FFFF=5A"}));

TEST(BoardWrite, FlashAndEpromCellsOnlyLoseBitsUntilErased) {
  for (BoardFamily family : {BoardFamily::kAvr, BoardFamily::kEprom}) {
    ProgrammerBoard board(family);
    const std::string ones = family == BoardFamily::kAvr ? "0FF0" : "0F";
    const std::string other = family == BoardFamily::kAvr ? "F00F" : "F0";
    Talk(board, "W 0 0\r" + ones + "\r");
    Talk(board, "W 0 0\r" + other + "\r");
    EXPECT_EQ(board.Cell(family, BoardMemory::kCode, 0), 0) << static_cast<int>(family);
  }
  ProgrammerBoard avr(BoardFamily::kAvr);
  Talk(avr, "W 0 0\r0000\rW 0 0 1\r00\r");
  Talk(avr, "W 0 0 1\rA5\r");  // EEPROM cells are rewritten
  EXPECT_EQ(avr.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 0), 0xA5);
  EXPECT_EQ(Talk(avr, "E\r"), "E\r\r\n>");
  EXPECT_EQ(avr.Cell(BoardFamily::kAvr, BoardMemory::kCode, 0), 0xFFFF);
  EXPECT_EQ(avr.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 0), 0xFF);
}

TEST(BoardWrite, PicBulkEraseClearsEveryMemory) {
  ProgrammerBoard board(BoardFamily::kPic);
  Talk(board, "W 0 0\r0000\rW 0 0 1\r0000\rW 2007 2007 2\r0000\rW 2000 2003 2\r0000000000000000\r");
  EXPECT_EQ(Talk(board, "E 0 FF\r"), "E 0 FF\r\r\n>");
  for (auto [memory, addr, erased] : {std::tuple{BoardMemory::kCode, 0u, 0x3FFF},
                                      {BoardMemory::kEeprom, 0u, 0xFF},
                                      {BoardMemory::kConfig, 0x2007u, 0x3FFF},
                                      {BoardMemory::kId, 0x2000u, 0x3FFF}})
    EXPECT_EQ(board.Cell(BoardFamily::kPic, memory, addr), erased);
}

TEST(BoardWrite, AvrLockAndFuseValuesCombineIntoTheByteThatIsRead) {
  auto board = MakeSimulatedBoard(
      "S 3", {{"CODE", 0, 0xFFF, 16}, {"EEPROM", 0, 0x1FF, 8}, {"LOCKBITS", 0, 0, 8}, {"FUSES", 1, 1, 8}});
  // Each value carries 1 in the bits that are not its own: the byte read has the 0s of both.
  EXPECT_EQ(Talk(*board, "W 0000 0000 2\r"), "W 0000 0000 2\r\r\n-");
  EXPECT_EQ(Talk(*board, "3F\r"), "3F\r\r\n>");
  Talk(*board, "W 0001 0001 2\rDE\r");
  EXPECT_EQ(Talk(*board, "R 0 0 2\r"), "R 0 0 2\r\r\n1E\r\n>");
  // A fuse value wider than a byte (an ATmega's two fuse bytes) is taken whole; the byte has no room for it.
  EXPECT_EQ(Talk(*board, "W 0001 0001 2\r1C1\r"), "W 0001 0001 2\r\r\n-1C1\r\r\n>");
  EXPECT_EQ(board->FuseLockValue(1), 0x1C1);
  EXPECT_EQ(Talk(*board, "R 0 0 2\r"), "R 0 0 2\r\r\n3F\r\n>");
  // A chip erase clears the lock bits and keeps the fuses.
  Talk(*board, "W 0001 0001 2\rFE\r");
  Talk(*board, "E\r");
  EXPECT_EQ(board->FuseLockValue(0), std::nullopt);
  EXPECT_EQ(board->FuseLockValue(1), 0xFE);
  EXPECT_EQ(Talk(*board, "R 0 0 2\r"), "R 0 0 2\r\r\nFE\r\n>");
}

TEST(BoardWrite, DescribedMemoriesRefuseAddressesOutsideTheirAreas) {
  auto board = MakeSimulatedBoard("S 2", {{"CODE", 0, 0x3FF, 14},
                                          {"EEPROM", 0, 0x3F, 8},
                                          {"CONFIG", 0x2007, 0x2007, 14},
                                          {"ID", 0x2000, 0x2003, 14}});
  EXPECT_EQ(Talk(*board, "R 03FF 0400\r"), "R 03FF 0400\r\r\nError: Address out of range\r\n!");
  EXPECT_EQ(Talk(*board, "W 0040 0040 1\r"), "W 0040 0040 1\r\r\nError: Address out of range\r\n!");
  EXPECT_EQ(Talk(*board, "R 2004 2004 2\r"), "R 2004 2004 2\r\r\nError: Address out of range\r\n!");
  EXPECT_EQ(Talk(*board, "R 03FF 03FF\r"), "R 03FF 03FF\r\r\n03FF=3FFF\r\n>");
  EXPECT_EQ(Talk(*board, "R 2007 2007 2\r"), "R 2007 2007 2\r\r\n2007=3FFF\r\n>");
}

TEST(BoardWrite, DescribedWidthsSetCellMasksAndErasedValues) {
  auto board = MakeSimulatedBoard("S 4", {{"CODE", 0, 0xFF, 16}});
  EXPECT_EQ(Talk(*board, "R 0 0\r"), "R 0 0\r\r\n0000=FFFF\r\n>");  // a 16-bit EPROM word as a byte pair
  auto pic = MakeSimulatedBoard("S 2", {{"CODE", 0, 0xFF, 12}});
  Talk(*pic, "W 0 0\rFFFF\r");
  EXPECT_EQ(pic->Cell(BoardFamily::kPic, BoardMemory::kCode, 0), 0x0FFF);
}

struct RefusedWrite {
  std::string name;
  BoardFamily family;
  std::string sent;
  std::string answer;
};

void PrintTo(const RefusedWrite& c, std::ostream* os) {
  *os << c.name;
}

class BoardRefusedWrite : public ::testing::TestWithParam<RefusedWrite> {};

// A refused data line ends the write: what came before it stays, and the next line is a command again.
TEST_P(BoardRefusedWrite, EndsTheWrite) {
  ProgrammerBoard board(GetParam().family);
  EXPECT_EQ(Talk(board, GetParam().sent), GetParam().answer);
  EXPECT_EQ(
      Talk(board, "R 0 0 3\r"),
      "R 0 0 3\r\r\n" + std::string(GetParam().family == BoardFamily::kAvr ? "1E9307" : "000000") + "\r\n>");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BoardRefusedWrite,
    ::testing::Values(RefusedWrite{"NotHex", BoardFamily::kAvr, "W 0 1 1\r0G\r",
                                   "W 0 1 1\r\r\n-0G\r\r\nError: Bad data line\r\n!"},
                      RefusedWrite{"PartialValue", BoardFamily::kPic, "W 0 1 1\r00AB0\r",
                                   "W 0 1 1\r\r\n-00AB0\r\r\nError: Bad data line\r\n!"},
                      RefusedWrite{"Empty", BoardFamily::kAvr, "W 0 1 1\r\r",
                                   "W 0 1 1\r\r\n-\r\r\nError: Bad data line\r\n!"},
                      RefusedWrite{"TooManyValues", BoardFamily::kAvr, "W 0 1 1\r010203\r",
                                   "W 0 1 1\r\r\n-010203\r\r\nError: More values than cells\r\n!"},
                      RefusedWrite{"TooManyIdValues", BoardFamily::kPic, "W 2000 2000 2\r3FF13FF2\r",
                                   "W 2000 2000 2\r\r\n-3FF13FF2\r\r\nError: More values than cells\r\n!"},
                      RefusedWrite{"LongFuseValue", BoardFamily::kAvr, "W 0 0 2\r12345\r",
                                   "W 0 0 2\r\r\n-12345\r\r\nError: Bad value line\r\n!"}),
    [](const auto& info) { return info.param.name; });

TEST(BoardWrite, TooManyValuesKeepsThoseThatFit) {
  ProgrammerBoard board(BoardFamily::kAvr);
  Talk(board, "W 0 1 1\r010203\r");
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 1), 0x02);
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 2), 0xFF);
}

TEST(BoardWrite, EtxAbandonsABlockWrite) {
  ProgrammerBoard board(BoardFamily::kAvr);
  Talk(board, "W 0 3 1\r0102\r\x03");
  EXPECT_EQ(Talk(board, "0304\r"), "0304\r\r\nError: Unknown command\r\n!");
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 1), 0x02);
  EXPECT_EQ(board.Cell(BoardFamily::kAvr, BoardMemory::kEeprom, 2), 0xFF);
}

TEST(BoardWrite, AWholeAddressSpaceRoundTrips) {
  ProgrammerBoard board(BoardFamily::kEprom);
  std::string expected_read = "R 0000 FFFF\r\r\n";
  Talk(board, "W 0000 FFFF\r");
  char line[64];
  for (unsigned first = 0; first <= 0xFFFF; first += 16) {
    std::string data;
    for (unsigned i = 0; i < 16; ++i) {
      std::snprintf(line, sizeof line, "%.2X", (first + i * 7) & 0xFF);
      data += line;
    }
    const std::string prompt = first == 0xFFF0 ? ">" : "-";
    ASSERT_EQ(Talk(board, data + "\r"), data + "\r\r\n" + prompt);
    std::snprintf(line, sizeof line, "%.4X=", first);
    expected_read += line + data + "\r\n";
  }
  EXPECT_EQ(Talk(board, "R 0000 FFFF\r"), expected_read + ">");
}

}  // namespace
}  // namespace zembrix
