// The one arithmetic rule of the world: values are stored as float, every formula is
// evaluated in extended precision (a 64-bit significand, the x87's format), and the
// result is rounded to float, to nearest with ties to even, only where it is stored.
//
// Ext is the compiler's long double where that is the x87 format, float math rounds at
// every store and the hardware's fault flags are read (x86-64, MinGW-w64, 32-bit x86 with
// SSE2 float math); everywhere else, or when the build asks for it (TOLVESSA_SOFT_EXTENDED),
// it is SoftExtended, which gives the same bits and the same faults.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Platform.h"
#include "SoftExtended.h"

#if !defined(TOLVESSA_SOFT_EXTENDED)
#define TOLVESSA_SOFT_EXTENDED (!TOLVESSA_HARDWARE_EXTENDED || !TOLVESSA_HARDWARE_FLAGS)
#endif

static_assert(std::numeric_limits<float>::is_iec559, "runs are defined in IEEE single");

// The operations of each extended type that are not its arithmetic: the world uses those of
// Ext (below), the book's definitions (Formulas.h) and the tests those of either type.
namespace Extended {

// Nearest float, ties to even: the one place where a formula's value becomes a stored float.
inline float ToSingle(SoftExtended value) { return value.ToSingle(); }
// Nearest 32-bit integer, ties to even; INT32_MIN when out of range or not a number.
inline std::int32_t RoundHalfEven(SoftExtended value) { return value.RoundHalfEven(); }
// Toward zero; out of range as RoundHalfEven.
inline std::int32_t TruncateTowardZero(SoftExtended value) { return value.TruncateTowardZero(); }

// Exactly ±significand × 2^exponent; the caller guarantees that it is representable.
template <typename E>
constexpr E FromParts(bool negative, std::uint64_t significand, int exponent);
template <>
constexpr SoftExtended FromParts<SoftExtended>(bool negative, std::uint64_t significand,
                                               int exponent) {
  return SoftExtended::FromParts(negative, significand, exponent);
}

#if TOLVESSA_HARDWARE_EXTENDED

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the hardware type must be the x87 extended format");

inline float ToSingle(long double value) { return static_cast<float>(value); }

namespace Detail {

// The integer of a value already checked to lie within (-2^32, 2^32), read from its bits.
inline std::int32_t WholeOf(long double value, bool nearest) {
  std::uint64_t significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, &value, sizeof significand);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&value) + sizeof significand,
              sizeof signExponent);
  if (significand == 0) return 0;
  return static_cast<std::int32_t>(WholeOfParts((signExponent & 0x8000) != 0, significand,
                                                (signExponent & 0x7FFF) - 16383, nearest));
}

}  // namespace Detail

// The range check is an ordered comparison, so a NaN raises invalid as every comparison of
// one does; the integer is then taken from the bits, so that no conversion instruction can
// raise a fault for a value the check refused, however the compiler orders the code.
inline std::int32_t RoundHalfEven(long double value) {
  if (!(value > -2147483648.5L && value < 2147483647.5L))
    return std::numeric_limits<std::int32_t>::min();
  return Detail::WholeOf(value, true);
}
inline std::int32_t TruncateTowardZero(long double value) {
  if (!(value > -2147483649.0L && value < 2147483648.0L))
    return std::numeric_limits<std::int32_t>::min();
  return Detail::WholeOf(value, false);
}

// Scaling by powers of two in steps toward the target keeps every step exact.
template <>
constexpr long double FromParts<long double>(bool negative, std::uint64_t significand,
                                             int exponent) {
  long double value = static_cast<long double>(significand);
  for (; exponent >= 64; exponent -= 64) value *= 0x1p64L;
  for (; exponent <= -64; exponent += 64) value *= 0x1p-64L;
  for (; exponent > 0; --exponent) value *= 2;
  for (; exponent < 0; ++exponent) value /= 2;
  return negative ? -value : value;
}

#endif

}  // namespace Extended

#if TOLVESSA_SOFT_EXTENDED
using Ext = SoftExtended;
#elif TOLVESSA_HARDWARE_EXTENDED
using Ext = long double;
#else
#error "the hardware extended type is not exact here: build with the software type"
#endif

inline float ToSingle(Ext value) { return Extended::ToSingle(value); }
// Float to integer, to nearest with ties to even. A value outside the 32-bit range (or not
// a number, after a fault) gives INT32_MIN, which lies outside every index.
inline std::int32_t RoundHalfEven(Ext value) { return Extended::RoundHalfEven(value); }
// Float to integer, toward zero; out of range as RoundHalfEven.
inline std::int32_t TruncateTowardZero(Ext value) { return Extended::TruncateTowardZero(value); }
// Exactly ±significand × 2^exponent; the caller guarantees that it is representable.
constexpr Ext ExtFromParts(bool negative, std::uint64_t significand, int exponent) {
  return Extended::FromParts<Ext>(negative, significand, exponent);
}
