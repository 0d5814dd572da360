// Reading areas and parameters, the image set-up of an area, the parameter tree and the bit patterns.
#include <gtest/gtest.h>

#include "devices/catalogue.h"
#include "devices/description.h"
#include "devices/errors.h"
#include "devices/parameters.h"
#include "devices/patterns.h"
#include "devices/words.h"

namespace zembrix {
namespace {

DeviceDescription Read(const std::string& body, std::optional<DescriptionError>* error = nullptr) {
  DeviceCatalogue catalogue;
  catalogue.AddText("[Chip T]\nInitClass=K\nItemCaption=Test chip\n" + body);
  DeviceDescription d;
  auto e = ReadDescription(catalogue, "T", d);
  if (error != nullptr) *error = e;
  return d;
}

// The start-up check must stop at the same key as the full reading.
std::optional<DescriptionError> Check(const std::string& body) {
  DeviceCatalogue catalogue;
  catalogue.AddText("[Chip T]\nInitClass=K\n" + body);
  return CheckDescription(catalogue, "T");
}

TEST(Words, SplittingAndNumbers) {
  EXPECT_EQ(SplitWords("  FLASH |Program memory||x ", '|'),
            (std::vector<std::string>{"FLASH", "Program memory", "x"}));
  EXPECT_EQ(SplitWords(",,CODE,, 0 ,$3FF,14", ','), (std::vector<std::string>{"CODE", "0", "$3FF", "14"}));
  struct Case {
    const char* word;
    std::optional<std::int32_t> value;
  } cases[] = {{"12", 12}, {"$3FF", 0x3FF}, {"0x1f", 0x1F}, {"x10", 0x10},       {"-3", -3},       {"", {}},
               {"1a", {}}, {"$", {}},       {"0x", {}},     {"99999999999", {}}, {"$FFFFFFFF", -1}};
  for (const Case& c : cases) EXPECT_EQ(ParseCatalogueNumber(c.word), c.value) << c.word;
}

TEST(Areas, FlashExampleAndEepromSetUp) {
  const DeviceDescription d = Read(
      "Area_1_content=FLASH|Program memory\nArea_1_data=CODE, 0, $3FF, 14\n"
      "Area_2_content=EEPROM|Data memory\nArea_2_data=EEPROM,0,$3F,8\n");
  ASSERT_EQ(d.Areas.size(), 2u);
  EXPECT_EQ(d.Areas[0], (TAreaData{"FLASH", "CODE", 0, 0x3FF, 14, "Program memory", AreaKind::akCode}));
  const GridSetup code = ApplyAreaToGrid(d.Areas[0]);
  EXPECT_EQ(code.target, GridSetup::Target::kCode);
  EXPECT_EQ(code.TabCaption, "FLASH");
  EXPECT_EQ(code.DataCount, 2048);
  EXPECT_EQ(code.CellSize, DataSize::dsWord);
  EXPECT_EQ(code.DefaultData, 0x3FFF);
  EXPECT_EQ(code.ChipRangeMax, 2047);
  MemoryImage image;
  ApplyGridSetup(code, image);
  EXPECT_EQ(image.DataCount(), 2048);
  EXPECT_EQ(image.DefaultData(), 0x3FFF);
  EXPECT_TRUE(image.IsWord());

  const GridSetup eeprom = ApplyAreaToGrid(d.Areas[1]);
  EXPECT_EQ(eeprom.target, GridSetup::Target::kEeprom);
  EXPECT_EQ(eeprom.DataCount, 64);
  EXPECT_EQ(eeprom.CellSize, DataSize::dsByte);
  EXPECT_EQ(eeprom.DefaultData, 0xFFFF);
  EXPECT_EQ(ApplyAreaToGrid(TAreaData{"F", "FUSES", 0, 0, 8, "", AreaKind::akFuses}).target,
            GridSetup::Target::kNone);
  // Width 4: one byte a cell, the mask repeated in both halves.
  EXPECT_EQ(ApplyAreaToGrid(TAreaData{"C", "CODE", 0, 1, 4, "", AreaKind::akCode}).DefaultData, 0x0F0F);
}

TEST(Areas, ReadingStopsAtGapsAndBadKeys) {
  // Areas 1, 2 and 4 without 3: only 1 and 2 are read.
  EXPECT_EQ(Read("Area_1_content=A\nArea_2_content=B\nArea_4_content=D\n").Areas.size(), 2u);
  struct Case {
    const char* body;
    const char* key;
    std::size_t areas_kept;
  } cases[] = {
      {"Area_1_content=A\nArea_2_content=B\nArea_2_data=CODE,10,5,8\n", "Area_2_data", 1},
      {"Area_1_content=A\nArea_1_data=CODE,0,5,17\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,0,5,-1\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,0,5,8,9\n", "Area_1_data", 0},  // more than four words
      {"Area_1_content= |no caption\n", "Area_1_content", 0},
      {"Area_1_content=A\nArea_2_content=B\nArea_2_read=maybe\n", "Area_2_read", 1},
      {"Area_1_content=A\nArea_1_read=$100\n", "Area_1_read", 0},  // not an instruction byte
      // A bound that does not fit is no silent one-cell area.
      {"Area_1_content=A\nArea_1_data=CODE,0,99999999999,8\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,$1FFFFFFFF,$1FFFFFFFF,8\n", "Area_1_data", 0},
      // Words that are not numbers, missing fields, no width and a negative start are no area either.
      {"Area_1_content=A\nArea_1_data=CODE\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,zz,$$$,8x\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=ID,zz,3\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,0,$FF,8x\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,0,$FF,0\n", "Area_1_data", 0},
      {"Area_1_content=A\nArea_1_data=CODE,-4,$FF,8\n", "Area_1_data", 0},
  };
  for (const Case& c : cases) {
    std::optional<DescriptionError> error;
    const DeviceDescription d = Read(c.body, &error);
    ASSERT_TRUE(error) << c.body;
    EXPECT_EQ(error->key, c.key);
    EXPECT_EQ(d.Areas.size(), c.areas_kept) << c.body;
    const auto checked = Check(c.body);
    ASSERT_TRUE(checked) << c.body;
    EXPECT_EQ(checked->key, c.key);
  }
  // How a Read gets an area back: not at all, or through another instruction; by default the family's own.
  const DeviceDescription r =
      Read("Area_1_content=A\nArea_1_read= none \nArea_2_content=B\nArea_2_read=$50\nArea_3_content=C\n");
  ASSERT_EQ(r.Areas.size(), 3u);
  EXPECT_EQ(std::pair(r.Areas[0].Readable, r.Areas[0].ReadInstruction), std::pair(false, -1));
  EXPECT_EQ(std::pair(r.Areas[1].Readable, r.Areas[1].ReadInstruction), std::pair(true, 0x50));
  EXPECT_EQ(std::pair(r.Areas[2].Readable, r.Areas[2].ReadInstruction), std::pair(true, -1));
}

// The catalogue's Signature: hexadecimal digits, kept in upper case; anything else keeps the device out.
TEST(Description, SignatureIsHexadecimal) {
  EXPECT_EQ(Read("Signature=1e9307\n").Signature, "1E9307");
  EXPECT_EQ(Read("").Signature, "");
  std::optional<DescriptionError> error;
  Read("Signature=12G4\n", &error);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->key, "Signature");
  const auto checked = Check("Signature=12G4\n");
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(checked->message, "'12G4' is not a hexadecimal signature");
}

TEST(Description, AreaTypeWordsAreParsedOnceAndExactly) {
  const struct {
    const char* word;
    AreaKind kind;
  } cases[] = {
      {"CODE", AreaKind::akCode},         {"EEPROM", AreaKind::akEeprom},
      {"LOCKBITS", AreaKind::akLockBits}, {"FUSES", AreaKind::akFuses},
      {"LOWFUSE", AreaKind::akLowFuse},   {"HIGHFUSE", AreaKind::akHighFuse},
      {"EXTFUSE", AreaKind::akExtFuse},   {"CALIBRATION", AreaKind::akCalibration},
      {"CONFIG", AreaKind::akConfig},     {"ID", AreaKind::akId},
      {"code", AreaKind::akOther},        {"DATA", AreaKind::akOther},
  };
  for (const auto& c : cases) {
    const DeviceDescription d = Read(std::string("Area_1_content=A\nArea_1_data=") + c.word + ",0,1,8\n");
    ASSERT_EQ(d.Areas.size(), 1u);
    EXPECT_EQ(d.Areas[0].Kind, c.kind) << c.word;
    EXPECT_EQ(d.Areas[0].AreaType, c.word);
    if (c.kind != AreaKind::akOther) {
      EXPECT_EQ(AreaTypeWord(c.kind), c.word);
    }
  }
}

constexpr const char* kOscillator =
    "Param_1_content=Oscillator|OSC|CONFIG\nParam_1_icon=3\n"
    "Param_1_choice1=RC\nParam_1_choice1_icon=6\nParam_1_choice1_data=xx11,xx00,1,zz,3\n"
    "Param_1_choice2= XT \nParam_1_choice2_data=xx01\n"
    "Param_2_content=Bare|BARE|CONFIG\n"
    "Param_3_content=Protect|CP|CONFIG\nParam_3_choice1=On\nParam_3_choice1_data=0xxx\n"
    "Param_3_choice2=Off\nParam_3_choice2_data=1xxx\n";

TEST(Parameters, TreeSelectionAndLookup) {
  DeviceDescription d = Read(kOscillator);
  EXPECT_FALSE(Check(kOscillator));
  ASSERT_EQ(d.Nodes.size(), 7u);
  EXPECT_EQ(d.Nodes[0].Text, "Oscillator: RC");
  EXPECT_EQ(d.Nodes[0].ImageIndex, 6);  // the chosen value's icon
  EXPECT_EQ(d.Nodes[0].Selected, 1);
  EXPECT_EQ(d.Nodes[1].Pattern1, "xx11");
  EXPECT_EQ(d.Nodes[1].Pattern2, "xx00");
  EXPECT_EQ(d.Nodes[1].Values, (std::array<std::int32_t, 3>{1, 0, 3}));
  EXPECT_EQ(d.Nodes[2].Text, " XT ");  // choice texts are taken untrimmed
  EXPECT_EQ(d.Nodes[3].Text, "Bare");  // no choices: bare name, no value
  EXPECT_EQ(d.Nodes[3].Selected, -1);

  ClickNode(d.Nodes, 2);
  EXPECT_EQ(d.Nodes[0].Text, "Oscillator:  XT ");
  EXPECT_EQ(d.Nodes[0].Selected, 2);
  EXPECT_EQ(d.Nodes[0].ImageIndex, kNoIcon);
  ClickNode(d.Nodes, 0);  // a parameter click changes nothing
  EXPECT_EQ(d.Nodes[0].Selected, 2);
  EXPECT_EQ(FindParam(d.Nodes, "CP"), 4);
  EXPECT_EQ(FindParam(d.Nodes, "cp"), std::nullopt);
}

TEST(Parameters, EditingAChoiceTextFollowsIntoItsParameterOnlyWhenChosen) {
  DeviceDescription d = Read(kOscillator);
  EditChoiceText(d.Nodes, 2, "HS");  // not the chosen value
  EXPECT_EQ(d.Nodes[2].Text, "HS");
  EXPECT_EQ(d.Nodes[0].Text, "Oscillator: RC");
  EditChoiceText(d.Nodes, 1, "External RC");  // the chosen one
  EXPECT_EQ(d.Nodes[0].Text, "Oscillator: External RC");
  EditChoiceText(d.Nodes, 0, "Renamed");  // a parameter's own text stays
  EXPECT_EQ(d.Nodes[0].Text, "Oscillator: External RC");
}

TEST(Parameters, BadParameterKeysStopReading) {
  struct Case {
    const char* body;
    const char* key;
  } cases[] = {
      {"Param_1_content=A|A|X\nParam_1_icon=star\n", "Param_1_icon"},
      {"Param_1_content=A|A|X\nParam_1_choice1=c\nParam_1_choice1_icon=?\n", "Param_1_choice1_icon"},
      {"Param_1_content=A|A|X\nParam_1_choice1=c\nParam_1_choice1_data=1,2,3,4,5,6\n",
       "Param_1_choice1_data"},
  };
  for (const Case& c : cases) {
    std::optional<DescriptionError> error;
    Read(c.body, &error);
    ASSERT_TRUE(error) << c.body;
    EXPECT_EQ(error->key, c.key);
    const auto checked = Check(c.body);
    ASSERT_TRUE(checked) << c.body;
    EXPECT_EQ(checked->key, c.key);
  }
}

TEST(Parameters, DecodingAndEncoding) {
  DeviceDescription d = Read(kOscillator);
  // The bare parameter ends both scans: "Protect" after it is never reached.
  DecodeParams(d.Nodes, "CONFIG", 0x0001);
  EXPECT_EQ(d.Nodes[0].Selected, 2);
  EXPECT_EQ(d.Nodes[4].Selected, 5);  // untouched: still its first choice
  EXPECT_EQ(EncodeParams(d.Nodes, "CONFIG"), 0x0001);
  EXPECT_EQ(EncodeParams(d.Nodes, "CONFIG", PatternField::kPattern2), 0x0000);
  EXPECT_EQ(EncodeParams(d.Nodes, "OTHER"), 0);

  // Without the bare parameter both are reached; the last matching choice stays selected.
  DeviceDescription e = Read(
      "Param_1_content=Osc|OSC|FUSES\nParam_1_choice1=any\nParam_1_choice1_data=xxxx\n"
      "Param_1_choice2=low\nParam_1_choice2_data=xxx1\n"
      "Param_2_content=Prot|CP|FUSES\nParam_2_choice1=On\nParam_2_choice1_data=0xxx\n"
      "Param_2_choice2=Off\nParam_2_choice2_data=1xxx\n");
  DecodeParams(e.Nodes, "FUSES", 0x0009);
  EXPECT_EQ(e.Nodes[0].Selected, 2);
  EXPECT_EQ(e.Nodes[3].Selected, 5);
  EXPECT_EQ(EncodeParams(e.Nodes, "FUSES"), 0x0009);
}

TEST(Parameters, AValueCountsAsTheChipsOnlyWhenReadOrChosen) {
  DeviceDescription d = Read(
      "Param_1_content=Reset|RST|FUSES\nParam_1_choice1=On\nParam_1_choice1_data=xx1x\n"
      "Param_1_choice2=Off\nParam_1_choice2_data=xx0x\n"
      "Param_2_content=Clock|CK|FUSES\nParam_2_choice1=RC\nParam_2_choice1_data=xx01\n"
      "Param_2_choice2=XT\nParam_2_choice2_data=xx10\n"
      "Param_3_content=Serial|SPI|FUSES\nParam_3_choice1=Fixed\nParam_3_choice1_data=1xxx\n");
  const std::int32_t rst = 0, ck = 3, spi = 6;
  auto origins = [&] {
    return std::vector<ValueOrigin>{d.Nodes[rst].Origin, d.Nodes[ck].Origin, d.Nodes[spi].Origin};
  };
  using enum ValueOrigin;
  EXPECT_EQ(origins(), (std::vector{voCatalogue, voCatalogue, voCatalogue}));
  // A single choice leaves nothing to decide; the others would be written from the catalogue's guesses.
  EXPECT_EQ(UnconfirmedParams(d.Nodes, "FUSES"), (std::vector<std::int32_t>{rst, ck}));
  EXPECT_EQ(ParameterLine(d.Nodes[rst]), "Reset: On (not read)");

  // 0b0011 matches a choice of Reset only: Clock keeps its choice but must not look read.
  DecodeParams(d.Nodes, "FUSES", 0x3);
  EXPECT_EQ(origins(), (std::vector{voRead, voNotRead, voNotRead}));
  EXPECT_EQ(ParameterLine(d.Nodes[rst]), "Reset: On");
  EXPECT_EQ(ParameterLine(d.Nodes[ck]), "Clock: RC (not read)");
  EXPECT_EQ(UnconfirmedParams(d.Nodes, "FUSES"), std::vector<std::int32_t>{ck});

  ClickNode(d.Nodes, ck + 2);
  EXPECT_EQ(d.Nodes[ck].Origin, voChosen);
  EXPECT_EQ(ParameterLine(d.Nodes[ck]), "Clock: XT");
  EXPECT_TRUE(UnconfirmedParams(d.Nodes, "FUSES").empty());
  EXPECT_TRUE(UnconfirmedParams(d.Nodes, "LOCKBITS").empty());

  // A Read that cannot give the area back makes an earlier read value stale; the user's choice stays his.
  MarkNotRead(d.Nodes, "FUSES");
  EXPECT_EQ(origins(), (std::vector{voNotRead, voChosen, voNotRead}));
  DecodeParams(d.Nodes, "FUSES", 0x0);
  EXPECT_EQ(origins(), (std::vector{voRead, voChosen, voNotRead}));
  DecodeParams(d.Nodes, "FUSES", 0xA);
  EXPECT_EQ(origins(), (std::vector{voRead, voRead, voRead}));
  EXPECT_EQ(d.Nodes[ck].Text, "Clock: XT");

  // Decoding stops at a parameter without choices: those after it were not decoded.
  DeviceDescription o = Read(kOscillator);
  DecodeParams(o.Nodes, "CONFIG", 0x0001);
  EXPECT_EQ(o.Nodes[0].Origin, voRead);
  EXPECT_EQ(o.Nodes[4].Origin, voNotRead);
  EXPECT_EQ(ParameterLine(o.Nodes[3]), "Bare");  // no value, nothing to mark
  // An edited text of the chosen choice is the user's value.
  EditChoiceText(o.Nodes, 5, "Protected");
  EXPECT_EQ(o.Nodes[4].Origin, voChosen);
}

TEST(Patterns, Table) {
  EXPECT_TRUE(PatternMatches(0x2C, "11xx"));
  EXPECT_FALSE(PatternMatches(0x29, "11xx"));
  EXPECT_EQ(PatternApply(0x00FF, "xx10"), 0x00FE);
  EXPECT_EQ(PatternApply(0x0000, "xx10"), 0x0002);
  EXPECT_EQ(PatternMask(0x0000, "1x0x"), 0x000A);
  // Of a longer pattern only the last 16 characters count; bits above a short one stay.
  EXPECT_EQ(PatternApply(0xFFFF, "0000000000000000001"), 0x0001);
  EXPECT_EQ(PatternApply(0xF000, "1"), 0xF001);
  EXPECT_TRUE(PatternMatches(0x1234, ""));
  EXPECT_EQ(WidthMask(0), 0);
  EXPECT_EQ(WidthMask(14), 0x3FFF);
  EXPECT_EQ(WidthMask(16), 0xFFFF);
  EXPECT_THROW(WidthMask(17), ERangeError);
}

}  // namespace
}  // namespace zembrix
