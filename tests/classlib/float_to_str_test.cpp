/*
 * Checks FloatToStr against texts worked out by hand, and checks UserDecimalSeparator under the C
 * locale. Each kTexts row becomes one instance of a parameterized test. That test writes the value
 * into a kFloatTextSize buffer and compares the whole string.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "classlib/float_to_str.h"

namespace {

struct TextCase {
  double value;
  // Stands in for the point wherever the text has one, in scientific texts too ("1,5E-10").
  char separator;
  const char* text;  // worked out by hand from the value's decimal expansion
};

// Zero of either sign prints as an unsigned "0", and infinities and NaN as words, so digit
// rounding and the notation switch concern only the finite nonzero rows.
const TextCase kTexts[] = {
    {1.0 / 3.0, '.', "0.333333333333333"},
    {2.0 / 3.0, '.', "0.666666666666667"},
    {100.0, '.', "100"},
    {0.0001, '.', "0.0001"},
    {0.0001234, '.', "0.0001234"},
    {0.00001, '.', "1E-5"},
    {1e15, '.', "1E15"},
    {1e20, '.', "1E20"},
    {123456789012345.0, '.', "123456789012345"},       // 15 digits, E = 15: fixed
    {1234567890123456.0, '.', "1.23456789012346E15"},  // E = 16: scientific
    {123456789012345678.0, '.', "1.23456789012346E17"},
    {0.9999999999999999, '.', "1"},                    // 0.99999999999999988898: carry
    {999999999999999.9, '.', "1E15"},                  // ...999.875: carry changes notation
    {0.1 + 0.2, '.', "0.3"},
    {-2.5, '.', "-2.5"},
    {-1e-10, '.', "-1E-10"},
    {1.5e-10, '.', "1.5E-10"},
    {-1.0 / 3.0, '.', "-0.333333333333333"},
    {12.5, ',', "12,5"},
    {1.5e-10, ',', "1,5E-10"},
    {0.0, '.', "0"},
    {-0.0, '.', "0"},
    {DBL_MAX, '.', "1.79769313486232E308"},
    {4.9406564584124654e-324, '.', "4.94065645841247E-324"},  // the least denormal
    {HUGE_VAL, '.', "INF"},
    {-HUGE_VAL, '.', "-INF"},
    {std::nan(""), '.', "NAN"},
};

class FloatText : public testing::TestWithParam<TextCase> {};

TEST_P(FloatText, MatchesTheGeneralFormat) {
  char text[kFloatTextSize];
  FloatToStr(GetParam().value, GetParam().separator, text);
  EXPECT_STREQ(text, GetParam().text);
}

// Runs one instance per row, numbered by its index in kTexts.
INSTANTIATE_TEST_SUITE_P(Values, FloatText, testing::ValuesIn(kTexts));

TEST(UserDecimalSeparator, IsAPointInThePosixLocale) {
  // LC_ALL overrides every other locale variable, so the point is expected whatever the
  // surrounding settings.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserDecimalSeparator(), '.');
}

}  // namespace
