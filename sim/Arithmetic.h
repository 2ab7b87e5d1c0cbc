// The one arithmetic rule of the world: values are stored as float, every formula is
// evaluated in extended precision (long double, a 64-bit significand on x86-64), and the
// result is rounded to float, to nearest with ties to even, only where it is stored.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

using Ext = long double;

static_assert(std::numeric_limits<Ext>::digits >= 64,
              "runs are defined in extended precision (64-bit significand)");
static_assert(std::numeric_limits<float>::is_iec559, "runs are defined in IEEE single");

// The one place where a formula's value becomes a stored float.
inline float ToSingle(Ext value) { return static_cast<float>(value); }

// Float to integer, to nearest with ties to even. A value outside the 32-bit range (or not
// a number, after a fault) gives INT32_MIN, which lies outside every index.
inline std::int32_t RoundHalfEven(Ext value) {
  const Ext rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// Float to integer, toward zero; out of range as RoundHalfEven.
inline std::int32_t TruncateTowardZero(Ext value) {
  const Ext truncated = std::trunc(value);
  if (!(truncated >= -2147483648.0L && truncated <= 2147483647.0L))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(truncated);
}
