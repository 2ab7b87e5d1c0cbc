#include "convert.h"

#include "FloatFault.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

namespace {

// Expects EConvertError with exactly the message shown to the user.
template <class F>
void ExpectRefused(F convert, const std::string& text, const std::string& kind) {
  try {
    convert();
    ADD_FAILURE() << "accepted '" << text << "'";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.what(), "'" + text + "' is not a valid " + kind + " value");
  }
}

TEST(StrToFloat, Accepts) {
  struct Case { const char* text; char sep; long double expected; };
  const Case cases[] = {
      {" 1.5 ", '.', 1.5L},
      {"+2", '.', 2.0L},
      {"-.5", '.', -0.5L},
      {"1e3", '.', 1000.0L},
      {"1E-2", '.', 1e-2L},
      {"1e", '.', 1.0L},
      {"2.5e+", '.', 2.5L},
      {".", '.', 0.0L},
      {"-.", '.', 0.0L},
      {"0,2000", ',', 0.2L},
      // Correct rounding needs more than a running floating-point sum can give.
      {"123456789012345678901234567890", '.', 123456789012345678901234567890.0L},
      {"0.1", '.', 0.1L},
      // Exponents far past any range must neither wrap nor spoil a zero or an underflow.
      {"0e999999999999999999", '.', 0.0L},
      {"1e-999999999999999999", '.', 0.0L},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloat(c.text, c.sep), c.expected) << c.text;
}

TEST(StrToFloat, StoredAsNearestFloat) {
  struct Case { const char* text; char sep; float expected; };
  const Case cases[] = {
      {"0.2000", '.', 0.2f},
      {"0.1000", '.', 0.1f},
      {"-0.100", '.', -0.1f},
      {"-0.300", '.', -0.3f},
      {"0,2000", ',', 0.2f},
      {"0.123456789", '.', 0.123456789f},
      {"3.4028235e38", '.', FLT_MAX},
      // The long double just below the point where rounding to float reaches infinity.
      {"340282356779733661619092651384433016832", '.', FLT_MAX},
      {"1e-45", '.', std::numeric_limits<float>::denorm_min()},
      {"1e-50", '.', 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreAsSingle(StrToFloat(c.text, c.sep)), c.expected) << c.text;
}

TEST(StrToFloat, OverflowingFloatIsAFloatFault) {
  // The last one is FLT_MAX plus half an ulp: the tie goes to the even neighbour, infinity.
  for (const char* text : {"1e39", "-1e39", "340282356779733661637539395458142568448"}) {
    const long double value = StrToFloat(text, '.');
    try {
      StoreAsSingle(value);
      ADD_FAILURE() << "stored " << text;
    } catch (const EFloatFault& e) {
      EXPECT_STREQ(e.what(), "Floating point overflow");
    }
  }
}

TEST(StrToFloat, Refuses) {
  struct Case { const char* text; char sep; };
  const Case cases[] = {
      {"", '.'},     {"1.2.3", '.'}, {"1,5", '.'},   {"1.5", ','},    {"1 000", '.'},
      {"1e5x", '.'}, {"abc", '.'},   {"inf", '.'},   {"nan", '.'},    {"0x10", '.'},
      {"1e99999", '.'}, {"-1e99999", '.'}, {"--1", '.'}, {"1e--2", '.'}, {"-", '.'},
      {"e5", '.'},   {" ", '.'},
  };
  for (const Case& c : cases)
    ExpectRefused([&] { StrToFloat(c.text, c.sep); }, c.text, "floating point");
}

TEST(StrToInt, Accepts) {
  struct Case { const char* text; std::int32_t expected; };
  const Case cases[] = {
      {"32", 32},         {" 7", 7},       {"+5", 5},      {"-3", -3},     {"0", 0},
      {"010", 10},        {"$10", 16},     {"0x10", 16},   {"x1F", 31},    {"X1f", 31},
      {"0X10", 16},       {"-$10", -16},   {"$7FFFFFFF", 2147483647},
      {"-$80000000", std::numeric_limits<std::int32_t>::min()},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"000000000000000000000042", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.expected) << c.text;
}

TEST(StrToInt, Refuses) {
  for (const char* text : {"", "7 ", "1.5", "2147483648", "-2147483649", "$80000000", "$", "0x",
                           "12a", "99999999999999999999", "$FFFFFFFFFFFFFFFFFFFF", " ", "+",
                           "0x-1", "- 5", "1e3"})
    ExpectRefused([&] { StrToInt(text); }, text, "integer");
}

TEST(FloatToStr, GeneralFormat) {
  struct Case { long double value; char sep; const char* expected; };
  const Case cases[] = {
      {0.2f, '.', "0.200000002980232"},
      {0.1f, '.', "0.100000001490116"},
      {-0.1f, '.', "-0.100000001490116"},
      {-0.3f, '.', "-0.300000011920929"},
      {0.2f, ',', "0,200000002980232"},
      {-0.3f, ',', "-0,300000011920929"},
      {1000, '.', "1000"},
      {1.5, ',', "1,5"},
      {0, '.', "0"},
      {-0.0L, '.', "0"},
      {-2, '.', "-2"},
      {123456.789L, '.', "123456.789"},
      {1e14L, '.', "100000000000000"},
      {1e15L, '.', "1E15"},
      {999999999999999.9L, '.', "1E15"}, // rounding carries into the next decade
      {-1.5e20L, ',', "-1,5E20"},
      {0.00001L, '.', "0.00001"},
      {0.000001L, '.', "1E-6"},
      {1e-7L, '.', "1E-7"},
      {1.25e-300L, '.', "1.25E-300"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value, c.sep), c.expected) << c.expected;
}

TEST(ReduxCellText, CutNotRounded) {
  struct Case { float value; char sep; const char* expected; };
  const Case cases[] = {
      {0.2f, '.', "0.2000"},  {0.1f, '.', "0.1000"},  {-0.1f, '.', "-0.100"},
      {-0.3f, '.', "-0.300"}, {0.2f, ',', "0,2000"},  {0.1f, ',', "0,1000"},
      {-0.1f, ',', "-0,100"}, {-0.3f, ',', "-0,300"}, {0.999999f, '.', "0.9999"},
      {32, '.', "32"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReduxCellText(c.value, c.sep), c.expected) << c.expected;
}

TEST(IntToStr, Decimal) {
  struct Case { std::int32_t value; const char* expected; };
  const Case cases[] = {
      {32, "32"}, {-6, "-6"}, {0, "0"}, {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
  for (const Case& c : cases) EXPECT_EQ(IntToStr(c.value), c.expected);
}

} // namespace
