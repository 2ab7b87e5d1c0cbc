// What this platform's arithmetic gives the world, stated once: CMake's check of the
// hardware type, the choice of Ext, the software type's shortcuts and every fast form of a
// formula read these facts from here, and from nowhere else. The predicates at the end say
// which values a fast form in double may take.
#pragma once

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstring>

// Float and double operations round to their own format at each operation, with no wider
// intermediates: what the hardware type and every shortcut through float or double rely on.
#if FLT_EVAL_METHOD == 0
#define TOLVESSA_NARROW_FLOAT_MATH 1
#else
#define TOLVESSA_NARROW_FLOAT_MATH 0
#endif

// The hardware keeps sticky flags of the faults and the world reads them. WebAssembly keeps
// none; TOLVESSA_SOFT_PORTABLE builds as such a platform, so that a test sees every fast form
// decide its faults without them, as it must there.
#if defined(FE_OVERFLOW) && defined(FE_DIVBYZERO) && defined(FE_INVALID) && \
    !defined(TOLVESSA_SOFT_PORTABLE)
#define TOLVESSA_HARDWARE_FLAGS 1
#else
#define TOLVESSA_HARDWARE_FLAGS 0
#endif

// The compiler's long double is the x87 extended format and float math rounds at every
// store: the hardware extended type is exact here.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && TOLVESSA_NARROW_FLOAT_MATH
#define TOLVESSA_HARDWARE_EXTENDED 1
#else
#define TOLVESSA_HARDWARE_EXTENDED 0
#endif

// The software type as a platform without a 128-bit integer and without narrow double math
// runs it: TOLVESSA_SOFT_PORTABLE turns off its shortcuts through both, so that a test
// build reaches the general forms that only such platforms would run otherwise. WebAssembly
// has the type but no instruction for it: its products and quotients are library calls,
// slower than the general forms' products of 32-bit halves.
#if defined(__SIZEOF_INT128__) && !defined(__wasm__) && !defined(TOLVESSA_SOFT_PORTABLE)
#define TOLVESSA_INT128 1
#else
#define TOLVESSA_INT128 0
#endif
#if TOLVESSA_NARROW_FLOAT_MATH && !defined(TOLVESSA_SOFT_PORTABLE)
#define TOLVESSA_SOFT_THROUGH_DOUBLE 1
#else
#define TOLVESSA_SOFT_THROUGH_DOUBLE 0
#endif

// What a value is, from its bits alone: no floating-point operation, so nothing is raised,
// and infinities and not-a-number lie in no range.
namespace Magnitude {

inline std::uint32_t BitsOf(float v) {
  // memcpy, not std::bit_cast, which Emscripten's standard library lacks.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline std::uint64_t BitsOf(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Finite and below 2^High in magnitude, zero and subnormals included.
template <int High>
bool Below(float v) {
  static_assert(High > -126 && High <= 128);
  return (BitsOf(v) & 0x7F800000u) < (static_cast<std::uint32_t>(127 + High) << 23);
}
template <int High>
bool Below(double v) {
  static_assert(High > -1022 && High <= 1024);
  return (BitsOf(v) & 0x7FF0000000000000u) < (static_cast<std::uint64_t>(1023 + High) << 52);
}

// Of a magnitude from 2^Low up to (not including) 2^High: normal, nonzero and finite.
template <int Low, int High>
bool Within(float v) {
  static_assert(-126 <= Low && Low < High && High <= 128);
  const std::uint32_t binade = (BitsOf(v) >> 23) & 0xFFu;
  return binade - static_cast<std::uint32_t>(127 + Low) < static_cast<std::uint32_t>(High - Low);
}
template <int Low, int High>
bool Within(double v) {
  static_assert(-1022 <= Low && Low < High && High <= 1024);
  const auto binade = static_cast<std::uint32_t>(BitsOf(v) >> 52) & 0x7FFu;
  return binade - static_cast<std::uint32_t>(1023 + Low) < static_cast<std::uint32_t>(High - Low);
}

// Zero or positive, finite and below 2^High: +0 and the positive values of Below<High>. For
// a value that is never negative (a sum of magnitudes) the two admit the same values, and
// this is one comparison of the bits as an integer, which orders positive doubles as their
// values; a sign bit or not a number lies above every such bound.
template <int High>
bool NonNegativeBelow(double v) {
  static_assert(High > -1022 && High <= 1024);
  return BitsOf(v) < (static_cast<std::uint64_t>(1023 + High) << 52);
}

// Zero or positive, and less than a positive finite bound: one comparison of the bits, as
// for NonNegativeBelow, where a test of the value's two ends takes two.
inline bool NonNegativeLess(double v, double bound) { return BitsOf(v) < BitsOf(bound); }

// Zero of either sign.
inline bool Zero(float v) { return (BitsOf(v) << 1) == 0; }
inline bool Zero(double v) { return (BitsOf(v) << 1) == 0; }

// Not a number, of either sign.
inline bool NotANumber(float v) { return (BitsOf(v) & 0x7FFFFFFFu) > 0x7F800000u; }
inline bool NotANumber(double v) {
  return (BitsOf(v) & 0x7FFFFFFFFFFFFFFFu) > 0x7FF0000000000000u;
}

}  // namespace Magnitude

// The values a formula's fast form in double may take: each bound of the book of formulas
// (Formulas.h) is proven for double math that rounds at each operation, so where it runs
// wider the double path takes nothing and the extended definition decides.
namespace DoublePath {

inline constexpr bool Exists = TOLVESSA_NARROW_FLOAT_MATH;

// Finite and below 2^High in magnitude.
template <int High, typename Value>
bool Below(Value v) { return Exists && Magnitude::Below<High>(v); }

// Zero or positive, finite and below 2^High: for a value that is never negative.
template <int High>
bool NonNegativeBelow(double v) { return Exists && Magnitude::NonNegativeBelow<High>(v); }

// Zero, or of a magnitude from 2^Low up to 2^High: a multiple of 2^(Low - 23) below 2^High.
template <int Low, int High>
bool ZeroOrWithin(float v) { return Exists && (Magnitude::Zero(v) || Magnitude::Within<Low, High>(v)); }

}  // namespace DoublePath
