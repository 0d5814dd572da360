// The numeric field's rules: rendering in both notations, clamping, conversion errors and the key filter.
#include "image/numeric_field_model.h"

#include <gtest/gtest.h>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

using enum TNotation;

TEST(NumericFieldModel, ButtonSwitchesTheNotationKeepingTheValue) {
  NumericFieldModel field;
  EXPECT_EQ(field.Text(), "0");
  EXPECT_EQ(field.Notation(), ntHEX);
  field.ButtonClicked();
  EXPECT_EQ(field.Text(), "0");
  EXPECT_EQ(field.Notation(), ntDEC);
  field.SetNotation(ntHEX);
  field.SetValue(255);
  EXPECT_EQ(field.Text(), "FF");
  field.ButtonClicked();
  EXPECT_EQ(field.Text(), "255");
  field.ButtonClicked();
  EXPECT_EQ(field.Text(), "FF");
  field.SetValue(-1);
  EXPECT_EQ(field.Text(), "FFFFFFFF");
}

TEST(NumericFieldModel, ButtonConvertsTypedTextFirst) {
  NumericFieldModel field;
  field.Changed("1A");
  field.ButtonClicked();
  EXPECT_EQ(field.Text(), "26");
  field.SetText("x");  // pasted, not filtered
  EXPECT_THROW(field.ButtonClicked(), EConvertError);
  EXPECT_EQ(field.Notation(), ntDEC);  // the switch did not happen
}

TEST(NumericFieldModel, ValueIsClampedToMaxValue) {
  NumericFieldModel field;
  field.SetMaxValue(65535);
  field.SetValue(70000);
  EXPECT_EQ(field.Value(), 65535);
  field.SetMaxValue(100);
  EXPECT_EQ(field.Value(), 100);
  EXPECT_EQ(field.Text(), "64");
  field.SetValue(-5);  // no lower limit
  EXPECT_EQ(field.Value(), -5);
}

TEST(NumericFieldModel, ReadingTheValueConvertsTheText) {
  NumericFieldModel field;
  field.SetText("");
  EXPECT_EQ(field.Value(), 0);
  EXPECT_EQ(field.Text(), "0");  // an emptied field reads 0 and shows it
  field.SetText("7fffffff");
  EXPECT_EQ(field.Value(), INT32_MAX);
  field.SetText("G");
  try {
    field.Value();
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'$G' is not a valid integer value");
  }
  EXPECT_EQ(field.LastValue(), INT32_MAX);  // kept
  field.SetNotation(ntDEC);
  field.SetText("12 ");
  EXPECT_THROW(field.Exited(), EConvertError);
  field.Changed("");  // an empty text is left alone while typing
  EXPECT_EQ(field.Text(), "");
  field.Exited();
  EXPECT_EQ(field.Text(), "0");
}

TEST(NumericFieldModel, KeyFilter) {
  const struct {
    TNotation notation;
    std::int32_t max_value;
    const char* text;
    char key;
    std::size_t sel_start, sel_length;
    std::optional<char> result;
  } cases[] = {
      {ntHEX, 65535, "FFF", 'F', 3, 0, 'F'},
      {ntHEX, 65535, "FFFF", 'F', 4, 0, std::nullopt},       // value too large
      {ntHEX, 65535, "FFF", '0', 0, 0, '0'},                 // 0FFF is fine...
      {ntHEX, 65535, "FFFF", '0', 0, 0, std::nullopt},       // ...but 0FFFF is too long though allowed
      {ntHEX, 16777216, "FFFFFF", 'F', 6, 0, std::nullopt},  // seven characters, above the limit
      {ntHEX, 16777216, "FFFFF", 'F', 5, 0, 'F'},
      {ntHEX, 65535, "1", 'a', 1, 0, 'A'},
      {ntHEX, 65535, "1", 'g', 1, 0, std::nullopt},
      {ntHEX, INT32_MAX, "8000000", '0', 7, 0, std::nullopt},  // compared unsigned
      {ntDEC, 65535, "1", 'a', 1, 0, std::nullopt},
      {ntDEC, 65535, "6553", '5', 4, 0, '5'},
      {ntDEC, 65535, "6553", '6', 4, 0, std::nullopt},
      {ntDEC, 65535, "1234", '9', 1, 2, '9'},  // tries 194
      {ntDEC, 150, "1234", '9', 1, 2, std::nullopt},
      {ntDEC, 65535, "65535", '\b', 5, 0, '\b'},  // control characters pass
      {ntDEC, 65535, "65535", '\r', 0, 0, '\r'},
  };
  for (const auto& c : cases) {
    NumericFieldModel field;
    field.SetNotation(c.notation);
    field.SetMaxValue(c.max_value);
    field.SetText(c.text);
    EXPECT_EQ(field.FilterKey(c.key, c.sel_start, c.sel_length), c.result) << c.text << " + " << c.key;
  }
}

TEST(NumericFieldModel, TypingFollowsTheFilterAndTheValue) {
  NumericFieldModel field;
  field.SetMaxValue(65535);
  field.SetText("");
  for (char key : {'f', 'f', 'f', 'f', 'f'}) field.TypeKey(key, field.Text().size(), 0);
  EXPECT_EQ(field.Text(), "FFFF");
  EXPECT_EQ(field.LastValue(), 65535);
  EXPECT_TRUE(field.TypeKey('1', 0, 4));  // the whole text selected and replaced
  EXPECT_EQ(field.Text(), "1");
}

}  // namespace
}  // namespace zembrix
