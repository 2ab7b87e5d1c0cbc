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

static_assert(std::is_same_v<Ext, long double>, "needs the x87 format as the chosen type");

struct TBounds {
  std::int32_t cell, start, end;
  bool operator==(const TBounds&) const = default;
};

template <typename E>
TBounds Defined(float c) {
  const E reach = SearchReach;
  if constexpr (std::is_same_v<E, SoftExtended>) {
    return {(static_cast<E>(c) / CellSize).RoundHalfEven(),
            ((c - reach) / CellSize).TruncateTowardZero(),
            ((c + reach) / CellSize + 1).TruncateTowardZero()};
  } else {
    return {RoundHalfEven(static_cast<E>(c) / CellSize), TruncateTowardZero((c - reach) / CellSize),
            TruncateTowardZero((c + reach) / CellSize + 1)};
  }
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

}  // namespace
