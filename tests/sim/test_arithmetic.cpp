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
    Ext value;
    std::int32_t rounded, truncated;
  };
  const Case cases[] = {
      {0.5L, 0, 0},           {1.5L, 2, 1},         {2.5L, 2, 2},
      {-0.5L, 0, 0},          {-1.5L, -2, -1},      {-2.5L, -2, -2},
      {3.7L, 4, 3},           {-3.7L, -4, -3},      {-13.25L, -13, -13},
      {201.99L, 202, 201},    {1e-30L, 0, 0},       {-1e-30L, 0, 0},
      {2147483647.4L, 2147483647, 2147483647},
      {-2147483648.4L, -2147483648, -2147483648},
      {2147483647.5L, Outside, 2147483647},
      {4e9L, Outside, Outside}, {-4e9L, Outside, Outside},
      {std::numeric_limits<Ext>::quiet_NaN(), Outside, Outside},
      {std::numeric_limits<Ext>::infinity(), Outside, Outside},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << static_cast<double>(c.value);
    EXPECT_EQ(TruncateTowardZero(c.value), c.truncated) << static_cast<double>(c.value);
  }
}

}  // namespace
