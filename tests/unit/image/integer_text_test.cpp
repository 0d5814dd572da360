// Integer conversion of typed text: what is accepted, what the refusal says, and the hex formatting.
#include "image/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/conversion_errors.h"

namespace zembrix {
namespace {

std::string ErrorOf(auto&& convert) {
  try {
    convert();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ConvertDecimal, AcceptsBlanksSignAndTheFull32BitRange) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"0", 0},
               {"255", 255},
               {"  42", 42},
               {"+7", 7},
               {"-300", -300},
               {"007", 7},
               {"-0", 0},
               {"2147483647", 2147483647},
               {"-2147483648", INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(ConvertDecimal(c.text), c.value) << c.text;
}

TEST(ConvertDecimal, RefusesNonNumbersQuotingTheText) {
  for (const char* text :
       {"", " ", "-", "12a", "1 ", "- 1", "$FF", "2147483648", "-2147483649", "99999999999999999999999999"}) {
    EXPECT_EQ(ErrorOf([&] { ConvertDecimal(text); }),
              "'" + std::string(text) + "' is not a valid integer value");
  }
}

TEST(ConvertHexadecimal, ReadsBothCasesAndWrapsAboveSevenFFFFFFF) {
  EXPECT_EQ(ConvertHexadecimal("ff"), 255);
  EXPECT_EQ(ConvertHexadecimal("12345"), 0x12345);
  EXPECT_EQ(ConvertHexadecimal("7FFFFFFF"), INT32_MAX);
  EXPECT_EQ(ConvertHexadecimal("80000000"), INT32_MIN);
  EXPECT_EQ(ConvertHexadecimal("FFFFFFFF"), -1);
  EXPECT_EQ(ConvertHexadecimal("000000001"), 1);  // leading zeros do not count against the width
}

TEST(ConvertHexadecimal, RefusalQuotesTheDollarForm) {
  for (const char* digits : {"G", "-1", " 1", "", "1FFFFFFFF", "0x10"}) {
    EXPECT_EQ(ErrorOf([&] { ConvertHexadecimal(digits); }),
              "'$" + std::string(digits) + "' is not a valid integer value");
  }
}

TEST(FormatHex, UpperCaseZeroPaddedToAtLeastTheWidth) {
  EXPECT_EQ(FormatHex(0), "0");
  EXPECT_EQ(FormatHex(0xAB, 6), "0000AB");
  EXPECT_EQ(FormatHex(0x1000000, 6), "1000000");
  EXPECT_EQ(FormatHex(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(ParseHexDigits, TakesOnlyARunOfDigitsUpToTheLimit) {
  struct Case {
    const char* text;
    std::size_t max_digits;
    std::optional<std::uint32_t> value;
  };
  for (const Case& c :
       {Case{"0", 8, 0u}, Case{"aBcD", 4, 0xABCDu}, Case{"FFFFFFFF", 8, 0xFFFFFFFFu},
        Case{"12345", 4, std::nullopt}, Case{"", 8, std::nullopt}, Case{"1 2", 8, std::nullopt},
        Case{"+1", 8, std::nullopt}, Case{"1g", 8, std::nullopt}}) {
    EXPECT_EQ(ParseHexDigits(c.text, c.max_digits), c.value) << c.text;
  }
}

}  // namespace
}  // namespace zembrix
