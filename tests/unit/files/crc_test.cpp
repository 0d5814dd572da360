#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "files/crc_engine.h"
#include "files/crc_image.h"
#include "image/conversion_errors.h"

namespace zembrix {
namespace {

// The definition, bit by bit, without tables: the reference every model of the engine must equal.
std::uint32_t ReferenceCRC(const TCRCModel& m, const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t mask = ((std::uint32_t{1} << (m.Width - 1)) - 1) * 2 + 1;
  const auto reflect = [](std::uint32_t v, int bits) {
    std::uint32_t r = v;
    for (int i = 0; i < bits; ++i) {
      const std::uint32_t to = std::uint32_t{1} << (bits - 1 - i);
      r = (v >> i & 1) ? r | to : r & ~to;
    }
    return r;
  };
  std::uint32_t reg = m.Init;
  for (std::uint8_t b : bytes) {
    std::uint32_t u = m.RefIn ? reflect(b, 8) : b;
    reg ^= u << (m.Width - 8);
    for (int k = 0; k < 8; ++k) {
      reg = (reg & (std::uint32_t{1} << (m.Width - 1))) ? (reg << 1) ^ m.Poly : reg << 1;
      reg &= mask;
    }
  }
  return m.XorOut ^ (m.RefOut ? reflect(reg, m.Width) : reg);
}

std::vector<std::uint8_t> Digits() {
  return {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}

TEST(CRC, CheckValuesAndEmptyInputOfEveryModel) {
  struct Case {
    const char* name;
    const char* check;
    const char* empty;
  };
  const Case cases[] = {
      {"CRC-16 standart", "FEE8", "0000"},
      {"LHA", "C7ED", "FFFF"},
      {"CRC-16/CITT", "29B1", "FFFF"},
      {"XMODEM", "0C73", "0000"},
      {"ARC", "BB3D", "0000"},
      {"CRC-32", "CBF43926", "00000000"},
      {"CRC-32 reverse", "E07E661E", "00000000"},
  };
  ASSERT_EQ(std::size(cases), CRCModels.size());
  for (std::size_t i = 0; i < CRCModels.size(); ++i) {
    const TCRCModel& model = CRCModels[i];
    EXPECT_EQ(model.Name, cases[i].name);
    EXPECT_EQ(FormatCRC(model, ComputeCRC(model, Digits())), cases[i].check) << model.Name;
    EXPECT_EQ(FormatCRC(model, ComputeCRC(model, {})), cases[i].empty) << model.Name;
  }
}

TEST(CRC, TablesEqualTheBitwiseDefinitionForAnyLengthAndSplit) {
  std::mt19937 random(12345);
  std::vector<std::uint8_t> bytes(1000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  // The seven models, plus odd widths and a reflected output without reflected input.
  std::vector<TCRCModel> models(CRCModels.begin(), CRCModels.end());
  models.push_back({"CRC-8", 8, 0x07, 0x00, false, false, 0x00, 0});
  models.push_back({"CRC-24", 24, 0x864CFB, 0xB704CE, false, false, 0, 0});
  models.push_back({"odd", 12, 0x80F, 0x123, true, false, 0x0FF, 0});
  models.push_back({"mixed", 32, 0x1EDC6F41, 0, false, true, 0x1234, 0});
  for (const auto& model : models) {
    for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 1000}) {
      const std::vector<std::uint8_t> part(bytes.begin(),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(length));
      const std::uint32_t expected = ReferenceCRC(model, part);
      ASSERT_EQ(ComputeCRC(model, part), expected) << model.Name << " " << length;
      // Byte by byte, in uneven blocks, and with GetCRC between: one register all along.
      TCRC crc(model);
      crc.InitReg();
      std::size_t at = 0;
      for (std::size_t step = 1; at < length; step = step * 3 % 13 + 1) {
        const std::size_t n = std::min(step, length - at);
        if (n == 1) {
          crc.NextByte(part[at]);
        } else {
          crc.NextBlock(part.data() + at, n);
        }
        (void)crc.GetCRC();
        at += n;
      }
      ASSERT_EQ(crc.GetCRC(), expected) << model.Name << " " << length;
    }
  }
}

TEST(CRC, ModelCopiesCarryTheRegister) {
  TCRC crc;
  EXPECT_EQ(crc.CRC().Name, "CRC-16 standart");
  crc.SetCRC(CRCModels[5]);
  crc.InitReg();
  crc.NextBlock(Digits());
  TCRC copy(crc.CRC());
  EXPECT_EQ(copy.GetCRC(), 0xCBF43926u);
  EXPECT_EQ(copy.Reg(), crc.Reg());
  EXPECT_EQ(TCRC::Reflect(0xF0000001u, 4), 0xF0000008u);
  EXPECT_EQ(FindCRCModel("ARC")->Poly, 0x8005u);
  EXPECT_FALSE(FindCRCModel("arc"));
}

TEST(CRCOfImage, AllSelectionAndRangeFeedCellsHighByteFirst) {
  const TCRCModel& model = CRCModels[5];
  MemoryImage image;
  image.SetDataCount(9);
  for (int i = 0; i < 9; ++i) image.SetByte(i, static_cast<std::uint8_t>('1' + i));
  EXPECT_EQ(CRCOfImage(model, image), 0xCBF43926u);
  EXPECT_EQ(CRCOfCellRange(model, image, 0, 8), 0xCBF43926u);
  EXPECT_EQ(CRCOfCellRange(model, image, 5, 4), ComputeCRC(model, {}));

  // Range in cell addresses: with BegAddr 0x100 the same nine cells are 0x100 to 0x108.
  image.SetBegAddr(0x100);
  EXPECT_EQ(CRCOfCellRange(model, image, 0x100, 0x108), 0xCBF43926u);
  EXPECT_EQ(CRCOfCellRange(model, image, 0x102, 0x103),
            ComputeCRC(model, std::vector<std::uint8_t>{'3', '4'}));
  EXPECT_THROW(CRCOfCellRange(model, image, 0xFF, 0x108), ERangeError);
  // Past the end: the fill pattern (0xFFFF gives 0xFF bytes).
  EXPECT_EQ(CRCOfCellRange(model, image, 0x108, 0x10A),
            ComputeCRC(model, std::vector<std::uint8_t>{'9', 0xFF, 0xFF}));

  // Selection: rows top to bottom, columns left to right; 4 columns, so cells 1,2 and 5,6.
  EXPECT_EQ(CRCOfSelection(model, image, GridLayout(4), {2, 1}, {3, 2}),
            ComputeCRC(model, std::vector<std::uint8_t>{'2', '3', '6', '7'}));

  // 16-bit: the first cell 0x1234 alone feeds 0x12 then 0x34; an odd-length image's last cell reads its
  // missing low byte from the pattern.
  MemoryImage words;
  words.SetDataCount(3);
  words.SetDataSize(DataSize::dsWord);
  words.SetDefaultData(0x3FFF);
  words.SetCellValue(0, 0x1234);
  words.SetByte(2, 0x56);
  const TCRCModel& arc = CRCModels[4];
  EXPECT_EQ(CRCOfSelection(arc, words, GridLayout(4), {1, 1}, {1, 1}),
            ComputeCRC(arc, std::vector<std::uint8_t>{0x12, 0x34}));
  EXPECT_EQ(CRCOfCellRange(arc, words, 1, 1), ComputeCRC(arc, std::vector<std::uint8_t>{0x56, 0xFF}));
  EXPECT_EQ(CRCOfImage(arc, words), ComputeCRC(arc, std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
}

}  // namespace
}  // namespace zembrix
