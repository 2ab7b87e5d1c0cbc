// Float-to-integer conversions: ties to even where rounding is asked for, toward zero where
// truncation is, and a value no index holds for what does not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Arithmetic.h"

namespace {

constexpr std::int32_t Outside = std::numeric_limits<std::int32_t>::min();

TEST(Arithmetic, RoundingAndTruncation) {
  struct Case {
    double value;
    std::int32_t rounded, truncated;
  };
  const Case cases[] = {
      {0.5, 0, 0},           {1.5, 2, 1},         {2.5, 2, 2},
      {-0.5, 0, 0},          {-1.5, -2, -1},      {-2.5, -2, -2},
      {3.7, 4, 3},           {-3.7, -4, -3},      {-13.25, -13, -13},
      {201.99, 202, 201},    {1e-30, 0, 0},       {-1e-30, 0, 0},
      {2147483647.4, 2147483647, 2147483647},
      {-2147483648.4, -2147483648, -2147483648},
      {2147483647.5, Outside, 2147483647},
      {-2147483648.5, Outside, -2147483648},
      {-2147483649.0, Outside, Outside},  {2147483648.0, Outside, Outside},
      {4e9, Outside, Outside}, {-4e9, Outside, Outside},
      {std::numeric_limits<double>::quiet_NaN(), Outside, Outside},
      {std::numeric_limits<double>::infinity(), Outside, Outside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(static_cast<Ext>(c.value)), c.rounded) << c.value;
    EXPECT_EQ(TruncateTowardZero(static_cast<Ext>(c.value)), c.truncated) << c.value;
  }
}

// Exact construction: whole numbers, fractions, the edges of the range, subnormals and
// significands that are not normalised.
TEST(Arithmetic, ExtFromPartsIsExact) {
  struct Case {
    Ext built, expected;
  };
  const Ext smallest = std::numeric_limits<Ext>::denorm_min();
  const Case cases[] = {
      {ExtFromParts(false, 3, -1), static_cast<Ext>(1.5)},
      {ExtFromParts(true, 3, -1), static_cast<Ext>(-1.5)},
      {ExtFromParts(false, 0, 100), static_cast<Ext>(0)},
      {ExtFromParts(false, 1, 127), static_cast<Ext>(0x1p127)},
      {ExtFromParts(false, 0xFFFFFF, 104), static_cast<Ext>(std::numeric_limits<float>::max())},
      {ExtFromParts(false, ~std::uint64_t{0}, 16320), std::numeric_limits<Ext>::max()},
      {ExtFromParts(false, 1, -16382), std::numeric_limits<Ext>::min()},
      {ExtFromParts(false, 1, -16445), smallest},
      {ExtFromParts(false, 6, -16446), smallest * 3},
      {ExtFromParts(true, 0xFFFFFFFFFFFFFFFEu, -16446), -(std::numeric_limits<Ext>::min() - smallest)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.built == c.expected);
    EXPECT_EQ(std::signbit(static_cast<double>(ToSingle(c.built))),
              std::signbit(static_cast<double>(ToSingle(c.expected))));
  }
  EXPECT_TRUE(smallest / 2 == 0);
}

}  // namespace
