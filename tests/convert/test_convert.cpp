#include "convert.h"

#include "ExactExt.h"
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
      {"1E-2", '.', 0x1.47ae147ae147ae14p-7L},
      {"1e", '.', 1.0L},
      {"2.5e+", '.', 2.5L},
      {".", '.', 0.0L},
      {"-.", '.', -0.0L},
      {"0,2000", ',', 0x1.999999999999999ap-3L},
      // Correct rounding needs more than a running floating-point sum can give.
      {"123456789012345678901234567890", '.', 0x1.8ee90ff6c373e0eep96L},
      {"0.1", '.', 0x1.999999999999999ap-4L},
      // Exponents far past any range must neither wrap nor spoil a zero or an underflow.
      {"0e999999999999999999", '.', 0.0L},
      {"1e-999999999999999999", '.', 0.0L},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameExt(StrToFloat(c.text, c.sep), ExactExt(c.expected))) << c.text;
}

TEST(StrToFloat, NearestExtendedValue) {
  const std::string zeros(13000, '0');  // past the digits that can decide a rounding
  struct Case { std::string text; long double expected; };
  const Case cases[] = {
      // Halfway between two values of the 64-bit significand: to the even one.
      {"18446744073709551617", 0x1p64L},
      {"18446744073709551619", 0x1.0000000000000004p64L},
      {"18446744073709551617.000000000000000000000000000001", 0x1.0000000000000002p64L},
      {"18446744073709551616.999999999999999999999999999999", 0x1p64L},
      {"1.0000000000000000000542101086242752217003726400434970855712890625", 1.0L},
      {"1.0000000000000000000542101086242752217003726400434970855712890626",
       0x1.0000000000000002p0L},
      {"1.0000000000000000001626303258728256651011179201304912567138671875",
       0x1.0000000000000004p0L},
      // A tie written out to far more digits: only whether the rest is zero counts.
      {"18446744073709551617." + zeros, 0x1p64L},
      {"18446744073709551617." + zeros + "1", 0x1.0000000000000002p64L},
      {"-18446744073709551619" + zeros + "e-13000", -0x1.0000000000000004p64L},
      // The ends of the range: subnormals down to 2^-16445, half of that and below is 0.
      {"3.6451995318824746025e-4951", 0x1p-16445L},
      {"4e-4951", 0x1p-16445L},
      {"1.8225997659412373013e-4951", 0x1p-16445L},
      {"1.8225997659412373012e-4951", 0.0L},
      {"-1e-4952", -0.0L},
      {"3.362103143112093505898158e-4932", 0x1.fffffffffffffffcp-16383L},
      {"3.362103143112093506262678e-4932", 0x1p-16382L},
      {"1.18973149535723176502e4932", 0x1.fffffffffffffffep16383L},
      {"1.18973149535723176505e4932", 0x1.fffffffffffffffep16383L},
      // Long texts and many zeros.
      {"0." + std::string(4999, '3'), 0x1.5555555555555556p-2L},
      {std::string(5000, '9') + "e-5000", 1.0L},
      {"0." + std::string(4999, '1'), 0x1.c71c71c71c71c71cp-4L},
      {"1" + std::string(5000, '0') + "e-5000", 1.0L},
      {"0." + std::string(4950, '0') + "4", 0x1p-16445L},
      {"0." + std::string(5000, '0') + "1e5001", 1.0L},
      {"   -0000000000000000000000000000000000.5e0000000000000000000001   ", -5.0L},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameExt(StrToFloat(c.text, '.'), ExactExt(c.expected))) << c.text.substr(0, 80);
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
    const Ext value = StrToFloat(text, '.');
    try {
      StoreAsSingle(value);
      ADD_FAILURE() << "stored " << text;
    } catch (const EFloatFault& e) {
      EXPECT_STREQ(e.what(), "Floating point overflow");
    }
  }
}

TEST(StrToFloat, Refuses) {
  struct Case { std::string text; char sep; };
  const Case cases[] = {
      {"", '.'},     {"1.2.3", '.'}, {"1,5", '.'},   {"1.5", ','},    {"1 000", '.'},
      {"1e5x", '.'}, {"abc", '.'},   {"inf", '.'},   {"nan", '.'},    {"0x10", '.'},
      {"1e99999", '.'}, {"-1e99999", '.'}, {"--1", '.'}, {"1e--2", '.'}, {"-", '.'},
      {"e5", '.'},   {" ", '.'},
      // Past the largest extended value and the midpoint above it.
      {"1.18973149535723176506e4932", '.'}, {"-1e4933", '.'},
      {std::string(5000, '1'), '.'},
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
      {0x1p-22, '.', "2.38418579101562E-7"},  // 2.384185791015625E-7: the tie goes to even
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
