// The cells and window bounds computed in double against their extended definitions, on
// the x87 and on the software type: every float within 300 ulps of each integer the field
// and its windows can reach (the integers are where the results change), floats spread
// over every binade, and the special values.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "Cells.h"
#include "SoftExtended.h"

namespace {

struct TBounds {
  std::int32_t cell, start, end;
  bool operator==(const TBounds&) const = default;
};

template <typename E>
TBounds Defined(float c) {
  using namespace Formulas::Definition;
  return {CellOf<E, CellSize>(c), WindowStart<E, CellSize, SearchReach>(c),
          WindowEnd<E, CellSize, SearchReach>(c)};
}

TBounds Fast(float c) { return {CellOf(c), WindowStart(c), WindowEnd(c)}; }

// Checks one float; returns false (after reporting) on a mismatch.
bool Agrees(float c) {
  const TBounds fast = Fast(c), hard = Defined<long double>(c), soft = Defined<SoftExtended>(c);
  if (fast == hard && fast == soft) return true;
  ADD_FAILURE() << "float 0x" << std::hex << std::bit_cast<std::uint32_t>(c) << std::dec << " ("
                << c << "): fast " << fast.cell << " " << fast.start << " " << fast.end
                << ", x87 " << hard.cell << " " << hard.start << " " << hard.end << ", software "
                << soft.cell << " " << soft.start << " " << soft.end;
  return false;
}

float Next(float c, int ulps) {
  for (; ulps > 0; --ulps) c = std::nextafter(c, std::numeric_limits<float>::infinity());
  for (; ulps < 0; ++ulps) c = std::nextafter(c, -std::numeric_limits<float>::infinity());
  return c;
}

TEST(Cells, EveryFloatNearTheIntegersOfTheFieldAndItsWindows) {
  int failures = 0;
  for (int k = -1200; k <= 1200 + FieldWidth && failures < 10; ++k) {
    float c = Next(static_cast<float>(k), -300);
    for (int ulps = -300; ulps <= 300 && failures < 10; ++ulps, c = Next(c, 1))
      failures += !Agrees(c);
  }
}

TEST(Cells, FloatsOfEveryBinadeAndTheSpecialValues) {
  int failures = 0;
  // A stride prime to everything keeps every fraction pattern and exponent in play.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu && failures < 10; bits += 1021)
    failures += !Agrees(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  using Limits = std::numeric_limits<float>;
  const std::vector<float> special = {
      0.0f, -0.0f, Limits::denorm_min(), -Limits::denorm_min(), Limits::min(), 0x1p-23f,
      -0x1p-24f, 0x1p30f, -0x1p30f, Next(0x1p30f, -1), Next(-0x1p30f, 1), 0x1p33f,
      8589934592.0f, -8589934600.0f, Limits::max(), -Limits::max(), Limits::infinity(),
      -Limits::infinity(), Limits::quiet_NaN(), -Limits::quiet_NaN()};
  for (float c : special) Agrees(c);
  // The extended forms flag the invalid comparisons of a NaN; leave no flag to what follows.
  std::feclearexcept(FE_ALL_EXCEPT);
  ClearSoftFaults();
}

// NearCells against the window and against every cell it must hold: for each coordinate
// and each reach below 44 (multiples of 1/64, so that 4j +- reach is exact in double), the
// cells beyond either end lie at least reach + 4 away (a cell to spare) and the window
// holds both ends.
bool NearCellsHold(float c) {
  const double reaches[] = {0, 1.0 / 64, 1.5, 2, 3.984375, 4, 6, 7.75, 12, 18, 22, 25.5,
                            31.984375, 32, 34, 36, 38, 39.984375, 40, 42, 43.984375};
  for (const double near : reaches) {
    std::int32_t first = 0, last = 0;
    if (!NearCells(c, near, first, last)) {
      ADD_FAILURE() << "float " << c << ", reach " << near << ": refused";
      return false;
    }
    const TBounds window = Defined<long double>(c);
    const bool inside = first >= window.start && last <= window.end;
    // Cell j holds a centre within reach of c when 4j - reach < c < 4j + reach; with the
    // cell to spare, reach + 4.
    const double spare = near + CellSize;
    const bool covered = 4.0 * (first - 1) + spare <= c && 4.0 * (last + 1) - spare >= c;
    if (!inside || !covered) {
      ADD_FAILURE() << "float 0x" << std::hex << std::bit_cast<std::uint32_t>(c) << std::dec
                    << " (" << c << "), reach " << near << ": cells " << first << " to " << last
                    << ", window " << window.start << " to " << window.end;
      return false;
    }
  }
  return true;
}

TEST(Cells, NearCellsLieInTheWindowAndHoldEveryCellWithinReach) {
  int failures = 0;
  for (int k = -1200; k <= 1200 + FieldWidth && failures < 10; k += 1) {
    float c = Next(static_cast<float>(k), -3);
    for (int ulps = -3; ulps <= 3 && failures < 10; ++ulps, c = Next(c, 1))
      failures += !NearCellsHold(c);
  }
  for (int k = -1200 * 8; k <= (1200 + FieldWidth) * 8 && failures < 10; ++k)
    failures += !NearCellsHold(static_cast<float>(k) / 8);
  for (float c : {0x1p-149f, -0x1p-149f, 0x1p-20f, -0x1p-20f, Next(0x1p30f, -1),
                  Next(-0x1p30f, 1), 123456.79f, -98765.43f})
    failures += !NearCellsHold(c);

  // Refused, raising no fault: what is not moderate, and reaches of 44 or more.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::int32_t first = 0, last = 0;
  using Limits = std::numeric_limits<float>;
  for (float c : {0x1p30f, -0x1p30f, Limits::infinity(), -Limits::infinity(), Limits::quiet_NaN()})
    EXPECT_FALSE(NearCells(c, 0, first, last)) << c;
  for (double near : {44.0, 1e300, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(NearCells(400, near, first, last)) << near;
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO), 0);
}

}  // namespace
