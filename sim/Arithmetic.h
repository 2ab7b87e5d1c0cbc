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

// Float to integer, to nearest with ties to even (the default rounding mode). A value
// outside the 32-bit range (or not a number, after a fault) gives INT32_MIN, which lies
// outside every index. The range is checked first so that the conversion itself can never
// raise a fault; lrint may flag an inexact result, which is no fault.
inline std::int32_t RoundHalfEven(Ext value) {
  if (!(value > -2147483648.5L && value < 2147483647.5L))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::lrint(value));
}

// Float to integer, toward zero; out of range as RoundHalfEven. Taken from the rounded
// value, which is exact, so the rounding mode never has to be switched.
inline std::int32_t TruncateTowardZero(Ext value) {
  if (!(value > -2147483649.0L && value < 2147483648.0L))
    return std::numeric_limits<std::int32_t>::min();
  long long whole = std::llrint(value);
  if (value >= 0 && whole > value) --whole;
  if (value < 0 && whole < value) ++whole;
  return static_cast<std::int32_t>(whole);
}

// Exactly (negative ? -1 : 1) * significand * 2^exponent. The caller keeps the value within
// the range of Ext, and a subnormal to the bits the range has, so nothing is rounded.
inline Ext ExtFromParts(bool negative, std::uint64_t significand, int exponent) {
  const Ext magnitude = std::ldexp(static_cast<Ext>(significand), exponent);
  return negative ? -magnitude : magnitude;
}
