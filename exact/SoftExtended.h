// The extended format of the x87 (a 64-bit significand with an explicit integer bit, a
// 15-bit exponent, subnormals, signed zeros), in software: every operation rounds to
// nearest with ties to even, exactly as the x87 does at 64-bit precision, and records
// overflow, division by zero and invalid operations in sticky flags of its own thread.
// It gives the world the same results where the compiler's long double is another format.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "Platform.h"

#if defined(__GNUC__)
#define TOLVESSA_SOFT_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TOLVESSA_SOFT_INLINE __forceinline
#else
#define TOLVESSA_SOFT_INLINE inline
#endif

// The integer nearest to (ties to even), or toward zero from, ±significand × 2^(exponent -
// 63), whose significand has its top bit set and whose magnitude is below 2^63. Integer
// work only, so that no conversion instruction (whose faults a compiler may move above a
// range check) is involved: both extended types take their integers from here.
constexpr std::int64_t WholeOfParts(bool negative, std::uint64_t significand, int exponent,
                                    bool nearest) {
  if (exponent < -1) return 0;  // below one half
  std::uint64_t whole = significand, rest = 0;
  if (exponent < 63) {
    const int drop = 63 - exponent;
    whole = drop >= 64 ? 0 : significand >> drop;
    rest = drop >= 64 ? significand : significand << (64 - drop);
  }
  constexpr std::uint64_t Half = std::uint64_t{1} << 63;
  if (nearest && (rest > Half || (rest == Half && (whole & 1) != 0))) ++whole;
  const auto magnitude = static_cast<std::int64_t>(whole);
  return negative ? -magnitude : magnitude;
}

// A 128-bit unsigned value as two words.
struct TWords {
  std::uint64_t hi, lo;
};

// The full product of two words.
TOLVESSA_SOFT_INLINE constexpr TWords MultiplyWords(std::uint64_t a, std::uint64_t b) {
#if TOLVESSA_INT128
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFF)};
#endif
}

// Bits of SoftFaults().
inline constexpr unsigned SoftOverflow = 1, SoftZeroDivide = 2, SoftInvalid = 4;

// The sticky flags of the calling thread, as the hardware keeps them per thread.
unsigned SoftFaults();
void ClearSoftFaults();

class SoftExtended {
public:
  constexpr SoftExtended() = default;

  // Exact, for every integer up to 64 bits.
  template <std::integral Integer>
  constexpr SoftExtended(Integer value) {  // NOLINT: converts as a long double would
    const bool negative = value < 0;
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (negative) magnitude = std::uint64_t{0} - magnitude;
    *this = FromParts(negative, magnitude, 0);
  }
  SoftExtended(float value) {  // NOLINT: exact
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x7F800000) != 0x7F800000) {  // finite: every finite float is a normal double
      *this = FromDouble(static_cast<double>(value));
    } else {
      *this = FromFloatSlow(bits);
    }
  }
  SoftExtended(double value);  // NOLINT: exact

  // ±significand × 2^exponent, which the caller guarantees to be representable (it may lie
  // in the subnormal range); significand need not be normalised. (Beyond the range it gives
  // infinity, below it drops the bits that do not fit.)
  static constexpr SoftExtended FromParts(bool negative, std::uint64_t significand,
                                          int exponent) {
    const std::uint16_t sign = negative ? 0x8000 : 0;
    if (significand == 0) return FromBits(0, sign);
    const int shift = std::countl_zero(significand);
    const int biased = exponent + Bias + 63 - shift;
    if (biased >= 0x7FFF) return FromBits(Top, static_cast<std::uint16_t>(sign | 0x7FFF));  // beyond range
    if (biased >= 1) return FromBits(significand << shift, static_cast<std::uint16_t>(sign | biased));
    // Subnormal: the stored significand is the value over 2^(1 - Bias - 63). (Bits below
    // the smallest subnormal would not be representable; they are dropped.)
    const int drop = 1 - biased;
    return FromBits(drop >= 64 ? 0 : (significand << shift) >> drop, sign);
  }

  // The x87's own bit layout: significand with its integer bit, and sign|biased exponent.
  static constexpr SoftExtended FromBits(std::uint64_t significand, std::uint16_t signExponent) {
    SoftExtended result;
    const int exponent = (signExponent & 0x7FFF) - Bias;
    const std::uint64_t sign = std::uint64_t{signExponent & 0x8000u} << 48;
    if ((signExponent & 0x7FFF) != 0 && exponent >= -1022 && exponent <= 1023) {
      result.word_ = sign | (std::uint64_t(exponent + 1023) << 52) | ((significand >> 11) & Fraction);
      result.meta_ = static_cast<std::uint32_t>(significand & 0x7FF);
    } else if ((signExponent & 0x7FFF) == 0 && significand == 0) {
      result.word_ = sign;
    } else {
      result.word_ = significand;
      result.meta_ = Wide | signExponent;
    }
    return result;
  }
  constexpr std::uint64_t Significand() const {
    if ((meta_ & Wide) != 0) return word_;
    if ((word_ << 1) == 0) return 0;
    return Top | ((word_ & Fraction) << 11) | (meta_ & 0x7FF);
  }
  constexpr std::uint16_t SignExponent() const {
    if ((meta_ & Wide) != 0) return static_cast<std::uint16_t>(meta_);
    const auto sign = static_cast<std::uint16_t>((word_ >> 48) & 0x8000);
    if ((word_ << 1) == 0) return sign;
    return static_cast<std::uint16_t>(sign | (((word_ >> 52) & 0x7FF) - 1023 + Bias));
  }

  // Nearest float, ties to even; an infinite result of a finite value is an overflow.
  float ToSingle() const {
    // Below 2^127 no float rounding overflows. Low bits below the double only break ties:
    // the double's last bit, set, stands in for them (a double with its last bit set is
    // never a float nor halfway between two).
    if ((meta_ & Wide) != 0 || ((word_ >> 52) & 0x7FF) >= 1023 + 127) return ToSingleSlow();
    return static_cast<float>(AsDouble(word_ | (meta_ != 0 ? 1 : 0)));
  }
  // Nearest 32-bit integer, ties to even; INT32_MIN when out of range or not a number.
  std::int32_t RoundHalfEven() const { return ToInt32(true); }
  // Toward zero; INT32_MIN when out of range or not a number.
  std::int32_t TruncateTowardZero() const { return ToInt32(false); }

  friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return Sum(a, b, false); }
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return Sum(a, b, true); }
  TOLVESSA_SOFT_INLINE friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
    // Doubles of at most 26 significant bits each, of magnitudes within 2^±500: the
    // product in double is exact (a float has 24 bits).
#if TOLVESSA_SOFT_THROUGH_DOUBLE
    constexpr std::uint64_t Low27 = (std::uint64_t{1} << 27) - 1;
    if (((a.meta_ | b.meta_) == 0) && ((a.word_ | b.word_) & Low27) == 0 && InMiddle(a.word_) &&
        InMiddle(b.word_))
      return FromDouble(AsDouble(a.word_) * AsDouble(b.word_));
#endif
    // Otherwise, for two nonzero values of double's range, the product of the significands.
    if (((a.meta_ | b.meta_) & Wide) == 0 && (a.word_ << 1) != 0 && (b.word_ << 1) != 0) {
      auto [hi, lo] = MultiplyWords(SignificandOf(a), SignificandOf(b));
      int exponent = ExponentOf(a) + ExponentOf(b) + 1;
      if ((hi & Top) == 0) {
        hi = (hi << 1) | (lo >> 63);
        lo <<= 1;
        --exponent;
      }
      if (lo > Top || (lo == Top && (hi & 1) != 0)) {
        if (++hi == 0) {
          hi = Top;
          ++exponent;
        }
      }
      if (SoftExtended product; Pack((a.word_ ^ b.word_) & SignBit, exponent, hi, product))
        return product;
    }
    return ProductExact(a, b);
  }
  TOLVESSA_SOFT_INLINE friend SoftExtended operator/(SoftExtended a, SoftExtended b) {
    // By a power of two, in double's range: exact, only the exponent changes.
    if (((a.meta_ | b.meta_) & Wide) == 0 && b.meta_ == 0 && (b.word_ & Fraction) == 0) {
      const auto ea = static_cast<int>((a.word_ >> 52) & 0x7FF);
      const auto eb = static_cast<int>((b.word_ >> 52) & 0x7FF);
      const int exponent = ea - eb + 1023;
      if (ea != 0 && eb != 0 && exponent >= 1 && exponent <= 2046) {
        SoftExtended result;
        result.word_ = ((a.word_ ^ b.word_) & SignBit) | (std::uint64_t(exponent) << 52) |
                       (a.word_ & Fraction);
        result.meta_ = a.meta_;
        return result;
      }
    }
#if TOLVESSA_INT128
    // Otherwise, for two nonzero values of double's range, the quotient of the significands
    // scaled into [2^63, 2^64), and its remainder for the rounding.
    if (((a.meta_ | b.meta_) & Wide) == 0 && (a.word_ << 1) != 0 && (b.word_ << 1) != 0) {
      const std::uint64_t ma = SignificandOf(a), mb = SignificandOf(b);
      int exponent = ExponentOf(a) - ExponentOf(b);
      unsigned __int128 numerator = static_cast<unsigned __int128>(ma) << 63;
      if (ma < mb) {
        numerator <<= 1;
        --exponent;
      }
      auto quotient = static_cast<std::uint64_t>(numerator / mb);
      const auto remainder = static_cast<std::uint64_t>(numerator - static_cast<unsigned __int128>(quotient) * mb);
      // Up when the remainder passes half the divisor, or reaches it with an odd quotient.
      const std::uint64_t rest = mb - remainder;
      if (remainder > rest || (remainder == rest && (quotient & 1) != 0)) {
        if (++quotient == 0) {
          quotient = Top;
          ++exponent;
        }
      }
      if (SoftExtended result; Pack((a.word_ ^ b.word_) & SignBit, exponent, quotient, result))
        return result;
    }
#endif
    return QuotientSlow(a, b);
  }
  friend constexpr SoftExtended operator-(SoftExtended a) {
    if ((a.meta_ & Wide) != 0) {
      a.meta_ ^= 0x8000;
    } else {
      a.word_ ^= SignBit;
    }
    return a;
  }
  friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
  SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  // Found by argument-dependent lookup, beside std::sqrt and std::fabs.
  friend SoftExtended sqrt(SoftExtended a);
  friend constexpr SoftExtended fabs(SoftExtended a) {
    if ((a.meta_ & Wide) != 0) {
      a.meta_ &= ~std::uint32_t{0x8000};
    } else {
      a.word_ &= ~SignBit;
    }
    return a;
  }

  // IEEE comparisons: a NaN is unordered, -0 equals +0. As on the hardware, equality
  // tests are quiet and ordered comparisons of a NaN are invalid operations.
  friend bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b, false) == Equal; }
  friend bool operator!=(SoftExtended a, SoftExtended b) { return Compare(a, b, false) != Equal; }
  friend bool operator<(SoftExtended a, SoftExtended b) { return Compare(a, b, true) == Less; }
  friend bool operator>(SoftExtended a, SoftExtended b) { return Compare(a, b, true) == Greater; }
  friend bool operator<=(SoftExtended a, SoftExtended b) {
    const int order = Compare(a, b, true);
    return order == Less || order == Equal;
  }
  friend bool operator>=(SoftExtended a, SoftExtended b) {
    const int order = Compare(a, b, true);
    return order == Greater || order == Equal;
  }

  constexpr bool IsNaN() const {
    return (meta_ & Wide) != 0 && (meta_ & 0x7FFF) == 0x7FFF && (word_ << 1) != 0;
  }

  static constexpr int Bias = 16383;

private:
  // Two forms, one for each value. A value of double's normal range, or zero, is held as
  // the double that is its significand's top 53 bits (word_) and the 11 bits below them
  // (meta_), so that floats, doubles and the common cases of the arithmetic cost little.
  // Every other value (beyond double's range, subnormal in double, infinite or NaN) is held
  // in the x87's layout: the significand in word_, Wide and sign|exponent in meta_.
  static constexpr std::uint64_t Top = std::uint64_t{1} << 63;
  static constexpr std::uint64_t SignBit = Top;
  static constexpr std::uint64_t Fraction = (std::uint64_t{1} << 52) - 1;
  static constexpr std::uint32_t Wide = 0x80000000u;
  enum Order { Less, Equal, Greater, Unordered };

  static double AsDouble(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // A double that is normal or zero.
  static SoftExtended FromDouble(double d) {
    SoftExtended result;
    std::memcpy(&result.word_, &d, sizeof d);
    return result;
  }
  // Of a nonzero value of double's range: its significand and the exponent of its top bit.
  static std::uint64_t SignificandOf(SoftExtended a) {
    return Top | ((a.word_ & Fraction) << 11) | a.meta_;
  }
  static int ExponentOf(SoftExtended a) { return static_cast<int>((a.word_ >> 52) & 0x7FF) - 1023; }
  // The value of a normalised significand with the exponent of its top bit, where that lies
  // in double's range.
  static bool Pack(std::uint64_t sign, int exponent, std::uint64_t significand, SoftExtended& out) {
    if (exponent < -1022 || exponent > 1023) return false;
    out.word_ = sign | (std::uint64_t(exponent + 1023) << 52) | ((significand >> 11) & Fraction);
    out.meta_ = static_cast<std::uint32_t>(significand & 0x7FF);
    return true;
  }

  // A magnitude in [2^-500, 2^500), where products of two stay within double's range.
  static bool InMiddle(std::uint64_t word) {
    return ((word >> 52) & 0x7FF) - (1023 - 500) < 1000;
  }

  // The common cases are here; everything else, and every fault, is left to the general
  // forms in SoftExtended.cpp.
  static SoftExtended SumExact(SoftExtended a, SoftExtended b, bool negateB);
  static SoftExtended ProductExact(SoftExtended a, SoftExtended b);
  static SoftExtended QuotientSlow(SoftExtended a, SoftExtended b);
  static SoftExtended FromFloatSlow(std::uint32_t bits);
  float ToSingleSlow() const;
  std::int32_t ToInt32Slow(bool nearest) const;
  static int CompareSlow(SoftExtended a, SoftExtended b, bool signaling);

  // Two doubles (no low bits) of magnitudes below 2^1022: their sum in double is exact
  // when Knuth's TwoSum finds no error, and an exact sum is also the extended sum. A sum
  // that falls below double's normal range is left to the general form.
  TOLVESSA_SOFT_INLINE static SoftExtended Sum(SoftExtended a, SoftExtended b, bool negateB) {
#if TOLVESSA_SOFT_THROUGH_DOUBLE
    constexpr std::uint64_t Limit = std::uint64_t{1023 + 1022} << 52;
    if ((a.meta_ | b.meta_) == 0 && (a.word_ & ~SignBit) < Limit && (b.word_ & ~SignBit) < Limit) {
      const double x = AsDouble(a.word_), y = AsDouble(negateB ? b.word_ ^ SignBit : b.word_);
      const double s = x + y;
      const double yPart = s - x;
      if ((x - (s - yPart)) + (y - yPart) == 0) {
        const SoftExtended sum = FromDouble(s);
        if ((sum.word_ & (std::uint64_t{0x7FF} << 52)) != 0 || (sum.word_ << 1) == 0) return sum;
      }
    }
#endif
    return SumExact(a, b, negateB);
  }

  static int Compare(SoftExtended a, SoftExtended b, bool signaling) {
    if (((a.meta_ | b.meta_) & Wide) != 0) return CompareSlow(a, b, signaling);
    // Both of double's range: the doubles order the values unless they are equal, when
    // the low bits (which add to the magnitude) decide.
    const double x = AsDouble(a.word_), y = AsDouble(b.word_);
    if (x < y) return Less;
    if (x > y) return Greater;
    if (a.meta_ == b.meta_) return Equal;
    return (a.meta_ < b.meta_) != ((a.word_ & SignBit) != 0) ? Less : Greater;
  }

  std::int32_t ToInt32(bool nearest) const {
    // Below one half everything gives 0; below 2^30 no range limit is near.
    if ((meta_ & Wide) != 0) return ToInt32Slow(nearest);
    const int exponent = static_cast<int>((word_ >> 52) & 0x7FF) - 1023;
    if (exponent < -1) return 0;
    if (exponent >= 30) return ToInt32Slow(nearest);
#if TOLVESSA_SOFT_THROUGH_DOUBLE
    // In double: truncation never depends on the low bits; rounding adds and takes away
    // 1.5 * 2^52, which rounds to an integer with ties to even, the low bits standing in
    // as the double's last bit (as in ToSingle).
    if (!nearest) return static_cast<std::int32_t>(AsDouble(word_));
    constexpr double Shift = 0x1.8p52;
    const double x = AsDouble(word_ | (meta_ != 0 ? 1 : 0));
    return static_cast<std::int32_t>((x + Shift) - Shift);
#endif
    const std::uint64_t significand = Significand();
    const int drop = 63 - exponent;
    std::uint64_t whole = drop == 64 ? 0 : significand >> drop;
    const std::uint64_t rest = significand << (64 - drop);  // drop >= 34
    if (nearest && (rest > Top || (rest == Top && (whole & 1) != 0))) ++whole;
    const auto magnitude = static_cast<std::int32_t>(whole);
    return (word_ & SignBit) != 0 ? -magnitude : magnitude;
  }

  std::uint64_t word_ = 0;
  std::uint32_t meta_ = 0;
};

template <>
class std::numeric_limits<SoftExtended> {
public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_signed = true;
  static constexpr bool is_integer = false;
  static constexpr bool is_exact = false;
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr int radix = 2;
  static constexpr int digits = 64;
  static constexpr int min_exponent = -16381;
  static constexpr int max_exponent = 16384;
  static constexpr float_round_style round_style = round_to_nearest;
  static constexpr SoftExtended infinity() {
    return SoftExtended::FromBits(std::uint64_t{1} << 63, 0x7FFF);
  }
  static constexpr SoftExtended quiet_NaN() {
    return SoftExtended::FromBits(std::uint64_t{3} << 62, 0x7FFF);
  }
  static constexpr SoftExtended max() { return SoftExtended::FromBits(~std::uint64_t{0}, 0x7FFE); }
  static constexpr SoftExtended lowest() { return -max(); }
  static constexpr SoftExtended min() { return SoftExtended::FromBits(std::uint64_t{1} << 63, 1); }
  static constexpr SoftExtended denorm_min() { return SoftExtended::FromBits(1, 0); }
  static constexpr SoftExtended epsilon() { return SoftExtended::FromParts(false, 1, -63); }
};
