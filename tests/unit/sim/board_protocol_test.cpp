// The board's answers to single command lines, byte for byte: echo, CR LF, prompts, data lines, '>'.
#include <gtest/gtest.h>

#include "board_test_support.h"

namespace zembrix {
namespace {

using testing::Talk;

struct Exchange {
  BoardFamily family;  // kNone: no family selected
  std::string sent;
  std::string answer;
};

void PrintTo(const Exchange& e, std::ostream* os) {
  *os << ::testing::PrintToString(e.sent);
}

class BoardAnswers : public ::testing::TestWithParam<Exchange> {};

TEST_P(BoardAnswers, AreExact) {
  ProgrammerBoard board;
  board.SelectFamily(GetParam().family);
  EXPECT_EQ(Talk(board, GetParam().sent), GetParam().answer);
}

const std::string kIdent = "\r\n" + std::string(ProgrammerBoard::kIdentification) + "\r\n>";

INSTANTIATE_TEST_SUITE_P(
    Commands, BoardAnswers,
    ::testing::Values(
        // Attention and family selection.
        Exchange{BoardFamily::kNone, "\x03", kIdent}, Exchange{BoardFamily::kNone, "S 3\r", "S 3\r\r\n>"},
        Exchange{BoardFamily::kNone, "S 2\r", "S 2\r\r\n>"},
        Exchange{BoardFamily::kNone, "S 4\r", "S 4\r\r\n>"},
        Exchange{BoardFamily::kNone, "S 9\r", "S 9\r\r\nError: No such family\r\n!"},
        Exchange{BoardFamily::kNone, "R 0000 0003\r",
                 "R 0000 0003\r\r\nError: No family selected (S 2, S 3 or S 4)\r\n!"},
        // A half-typed line is dropped by ETX; line feeds are ignored; an empty line just prompts.
        Exchange{BoardFamily::kAvr, "R 00\x03", "R 00" + kIdent},
        Exchange{BoardFamily::kAvr, "S 3\r\n", "S 3\r\r\n>"}, Exchange{BoardFamily::kAvr, "\r", "\r\r\n>"},
        // AVR: program memory in byte pairs, EEPROM bytes, lock-and-fuse byte, signature, erase.
        Exchange{BoardFamily::kAvr, "R 0000 0003\r", "R 0000 0003\r\r\n0000=FFFFFFFFFFFFFFFF\r\n>"},
        Exchange{BoardFamily::kAvr, "R 0000 0001 1\r", "R 0000 0001 1\r\r\n0000=FFFF\r\n>"},
        Exchange{BoardFamily::kAvr, "R 0 0 2\r", "R 0 0 2\r\r\nFF\r\n>"},
        Exchange{BoardFamily::kAvr, "R 0 0 3\r", "R 0 0 3\r\r\n1E9307\r\n>"},
        Exchange{BoardFamily::kAvr, "E\r", "E\r\r\n>"},
        // Sixteen values a line, each line addressed by its first cell.
        Exchange{BoardFamily::kAvr, "R 000F 0010 1\r", "R 000F 0010 1\r\r\n000F=FFFF\r\n>"},
        Exchange{BoardFamily::kAvr, "R 0000 0010 1\r",
                 "R 0000 0010 1\r\r\n0000=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n0010=FF\r\n>"},
        Exchange{BoardFamily::kAvr, "R 0000 0008\r",
                 "R 0000 0008\r\r\n0000=FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\r\n0008=FFFF\r\n>"},
        // PIC: 14-bit words in byte pairs, EEPROM and ID locations as 4-digit values, bulk erase.
        Exchange{BoardFamily::kPic, "R 0000 0001\r", "R 0000 0001\r\r\n0000=3FFF3FFF\r\n>"},
        Exchange{BoardFamily::kPic, "R 0000 0001 1\r", "R 0000 0001 1\r\r\n0000=00FF00FF\r\n>"},
        Exchange{BoardFamily::kPic, "R 2000 2003 2\r", "R 2000 2003 2\r\r\n2000=3FFF3FFF3FFF3FFF\r\n>"},
        Exchange{BoardFamily::kPic, "R 2007 2007 2\r", "R 2007 2007 2\r\r\n2007=3FFF\r\n>"},
        Exchange{BoardFamily::kPic, "E 0 FF\r", "E 0 FF\r\r\n>"},
        // EPROM: bytes; there is no electrical erase and no second memory.
        Exchange{BoardFamily::kEprom, "R FFFE FFFF\r", "R FFFE FFFF\r\r\nFFFE=FFFF\r\n>"},
        Exchange{BoardFamily::kEprom, "E\r", "E\r\r\nError: An EPROM is erased by ultraviolet light\r\n!"},
        Exchange{BoardFamily::kEprom, "R 0000 0000 1\r", "R 0000 0000 1\r\r\nError: No such memory\r\n!"},
        // Refused lines end with '!', never with the '>' of a finished command.
        Exchange{BoardFamily::kAvr, "R 0000\r", "R 0000\r\r\nError: Usage: R begin end [memory]\r\n!"},
        Exchange{BoardFamily::kAvr, "R 0002 0001\r", "R 0002 0001\r\r\nError: Begin above end\r\n!"},
        Exchange{BoardFamily::kAvr, "R 10000 10001\r",
                 "R 10000 10001\r\r\nError: Usage: R begin end [memory]\r\n!"},
        Exchange{BoardFamily::kAvr, "W 0 0 3\r", "W 0 0 3\r\r\nError: The signature cannot be written\r\n!"},
        Exchange{BoardFamily::kAvr, "E 1\r", "E 1\r\r\nError: Usage: E [begin end]\r\n!"},
        Exchange{BoardFamily::kAvr, "Q\r", "Q\r\r\nError: Unknown command\r\n!"}));

TEST(BoardAnswers, LowerCaseCommandsAndHexAreTaken) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  EXPECT_EQ(Talk(board, "r 000a 000b 1\r"), "r 000a 000b 1\r\r\n000A=FFFF\r\n>");
}

TEST(BoardAnswers, OverlongLineIsRefusedAfterItsEcho) {
  ProgrammerBoard board;
  board.SelectFamily(BoardFamily::kAvr);
  const std::string line = "R" + std::string(ProgrammerBoard::kMaxLineLength, ' ') + "0 1\r";
  EXPECT_EQ(Talk(board, line), line + "\r\nError: Line too long\r\n!");
  EXPECT_EQ(Talk(board, "R 0 0 3\r"), "R 0 0 3\r\r\n1E9307\r\n>");  // and the next line is fine
}

TEST(BoardAnswers, LinesSplitAcrossReceivesAreAnsweredAtTheirCr) {
  ProgrammerBoard board;
  EXPECT_EQ(Talk(board, "S"), "S");
  EXPECT_EQ(Talk(board, " 3"), " 3");
  EXPECT_EQ(Talk(board, "\rR 0 0 3\r"), "\r\r\n>R 0 0 3\r\r\n1E9307\r\n>");
  EXPECT_EQ(board.ReceivedLines(), (std::vector<std::string>{"S 3", "R 0 0 3"}));
}

TEST(BoardAnswers, EachFamilyKeepsItsOwnChip) {
  ProgrammerBoard board;
  board.SetCell(BoardFamily::kEprom, BoardMemory::kCode, 0, 0x12);
  board.SelectFamily(BoardFamily::kAvr);
  EXPECT_EQ(Talk(board, "R 0 0\r"), "R 0 0\r\r\n0000=FFFF\r\n>");
  EXPECT_EQ(Talk(board, "S 4\rR 0 0\r"), "S 4\r\r\n>R 0 0\r\r\n0000=12\r\n>");
}

}  // namespace
}  // namespace zembrix
