// Expected values of the extended reader, written as long double literals.
#pragma once

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "Arithmetic.h"

// The Ext of a long double with at most 64 significant bits, which holds it exactly on
// every platform tested here (x87 extended and IEEE quadruple alike), soft or hardware Ext.
inline Ext ExactExt(long double value) {
  if (value == 0) return ExtFromParts(std::signbit(value), 0, 0);
  int exponent = 0;
  const long double scaled = std::ldexp(std::frexp(std::fabs(value), &exponent), 64);
  EXPECT_EQ(scaled, std::floor(scaled)) << "more than 64 significant bits";
  return ExtFromParts(value < 0, static_cast<std::uint64_t>(scaled), exponent - 64);
}

// Equal, and for zeros of the same sign.
inline bool SameExt(Ext a, Ext b) {
  return a == b && (a != 0 || std::signbit(ToSingle(a)) == std::signbit(ToSingle(b)));
}
