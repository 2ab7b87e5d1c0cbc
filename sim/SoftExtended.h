// The extended format of the x87 (a 64-bit significand with an explicit integer bit, a
// 15-bit exponent, subnormals, signed zeros), in software: every operation rounds to
// nearest with ties to even, exactly as the x87 does at 64-bit precision, and records
// overflow, division by zero and invalid operations in sticky flags of its own thread.
// It gives the world the same results where the compiler's long double is another format.
#pragma once

#include <bit>
#include <cfloat>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__GNUC__)
#define TOLVESSA_SOFT_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define TOLVESSA_SOFT_INLINE __forceinline
#else
#define TOLVESSA_SOFT_INLINE inline
#endif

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
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    if (biased - 1 < 0xFE) {  // normal
      significand_ = (std::uint64_t{bits & 0x7FFFFF} | 0x800000) << 40;
      signExponent_ = static_cast<std::uint16_t>(((bits >> 16) & 0x8000) | (biased + Bias - 127));
    } else {
      *this = FromFloatSlow(bits);
    }
  }
  SoftExtended(double value);  // NOLINT: exact

  // ±significand × 2^exponent, which the caller guarantees to be representable (it may lie
  // in the subnormal range); significand need not be normalised.
  static constexpr SoftExtended FromParts(bool negative, std::uint64_t significand,
                                          int exponent) {
    SoftExtended result;
    const std::uint16_t sign = negative ? 0x8000 : 0;
    result.signExponent_ = sign;
    if (significand == 0) return result;
    const int shift = std::countl_zero(significand);
    int biased = exponent + Bias + 63 - shift;
    if (biased >= 1) {
      result.significand_ = significand << shift;
    } else {
      // Subnormal: the stored significand is the value over 2^(1 - Bias - 63). (Bits
      // below the smallest subnormal would not be representable; they are dropped.)
      const int drop = 1 - biased;
      result.significand_ = drop >= 64 ? 0 : (significand << shift) >> drop;
      biased = 0;
    }
    result.signExponent_ = static_cast<std::uint16_t>(sign | biased);
    return result;
  }

  // The x87's own bit layout: significand with its integer bit, and sign|biased exponent.
  static constexpr SoftExtended FromBits(std::uint64_t significand, std::uint16_t signExponent) {
    SoftExtended result;
    result.significand_ = significand;
    result.signExponent_ = signExponent;
    return result;
  }
  constexpr std::uint64_t Significand() const { return significand_; }
  constexpr std::uint16_t SignExponent() const { return signExponent_; }

  // Nearest float, ties to even; an infinite result of a finite value is an overflow.
  float ToSingle() const {
    const int biased = (signExponent_ & 0x7FFF) - Bias + 127;
    if (biased < 1 || biased > 253) return ToSingleSlow();
    std::uint32_t kept = static_cast<std::uint32_t>(significand_ >> 40);
    const std::uint64_t rest = significand_ << 24;
    std::uint32_t exponent = static_cast<std::uint32_t>(biased);
    if (rest > Top || (rest == Top && (kept & 1) != 0)) {
      if (++kept >> 24 != 0) {
        kept >>= 1;
        ++exponent;
      }
    }
    const std::uint32_t bits = (std::uint32_t{signExponent_} & 0x8000) << 16 | exponent << 23 |
                               (kept & 0x7FFFFF);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
  // Nearest 32-bit integer, ties to even; INT32_MIN when out of range or not a number.
  std::int32_t RoundHalfEven() const { return ToInt32(true); }
  // Toward zero; INT32_MIN when out of range or not a number.
  std::int32_t TruncateTowardZero() const { return ToInt32(false); }

  friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return Sum(a, b, false); }
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return Sum(a, b, true); }
  // The same sums, with a float operand taken as it is (most sums of the world are these).
  // Templates, so that only a float matches: an int or a double must not become a float.
  template <std::same_as<float> Float>
  friend SoftExtended operator+(SoftExtended a, Float b) {
    return SumWithFloat(a, b, false);
  }
  template <std::same_as<float> Float>
  friend SoftExtended operator+(Float a, SoftExtended b) {
    return SumWithFloat(b, a, false);
  }
  template <std::same_as<float> Float>
  friend SoftExtended operator-(SoftExtended a, Float b) {
    return SumWithFloat(a, b, true);
  }
  friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
    const unsigned ea = a.signExponent_ & 0x7FFFu, eb = b.signExponent_ & 0x7FFFu;
    if (ea - 1 >= 0x7FFE || eb - 1 >= 0x7FFE) return ProductSlow(a, b);
    std::uint64_t hi, lo;
    Multiply64(a.significand_, b.significand_, hi, lo);
    int exponent = static_cast<int>(ea + eb) - Bias + 1;
    if ((hi & Top) == 0) {
      hi = (hi << 1) | (lo >> 63);
      lo <<= 1;
      --exponent;
    }
    if (!Round(hi, lo, exponent)) return ProductSlow(a, b);
    return FromBits(hi, static_cast<std::uint16_t>(((a.signExponent_ ^ b.signExponent_) & 0x8000) |
                                                   static_cast<unsigned>(exponent)));
  }
  friend SoftExtended operator/(SoftExtended a, SoftExtended b) {
    // By a power of two within the normal range: exact, only the exponent changes.
    const unsigned ea = a.signExponent_ & 0x7FFFu, eb = b.signExponent_ & 0x7FFFu;
    if (b.significand_ == Top && ea - 1 < 0x7FFE && eb - 1 < 0x7FFE) {
      const int exponent = static_cast<int>(ea) - static_cast<int>(eb) + Bias;
      if (exponent >= 1 && exponent < 0x7FFF)
        return FromBits(a.significand_,
                        static_cast<std::uint16_t>(((a.signExponent_ ^ b.signExponent_) & 0x8000) |
                                                   static_cast<unsigned>(exponent)));
    }
    return QuotientSlow(a, b);
  }
  friend constexpr SoftExtended operator-(SoftExtended a) {
    a.signExponent_ ^= 0x8000;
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
    a.signExponent_ &= 0x7FFF;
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
    return (signExponent_ & 0x7FFF) == 0x7FFF && (significand_ << 1) != 0;
  }

  static constexpr int Bias = 16383;

private:
  static constexpr std::uint64_t Top = std::uint64_t{1} << 63;
  enum Order { Less, Equal, Greater, Unordered };

  // The common cases (normal operands and results) are here; everything else, and every
  // fault, is left to the general forms in SoftExtended.cpp.
  static SoftExtended SumExact(SoftExtended a, SoftExtended b, bool negateB);
  static SoftExtended SumSlow(SoftExtended a, SoftExtended b, bool negateB);
  static SoftExtended ProductSlow(SoftExtended a, SoftExtended b);
  static SoftExtended QuotientSlow(SoftExtended a, SoftExtended b);
  static SoftExtended FromFloatSlow(std::uint32_t bits);
  float ToSingleSlow() const;
  std::int32_t ToInt32Slow(bool nearest) const;
  static int CompareNaN(SoftExtended a, SoftExtended b, bool signaling);

  static void Multiply64(std::uint64_t a, std::uint64_t b, std::uint64_t& hi, std::uint64_t& lo) {
#if defined(__SIZEOF_INT128__) && !defined(TOLVESSA_NO_INT128)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    hi = static_cast<std::uint64_t>(product >> 64);
    lo = static_cast<std::uint64_t>(product);
#else
    const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    hi = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
    lo = (middle << 32) | (p00 & 0xFFFFFFFF);
#endif
  }

  // Rounds the normalised hi, with the fraction word lo below it, to nearest with ties to
  // even. False when the biased exponent leaves the normal range: the general form decides.
  static bool Round(std::uint64_t& hi, std::uint64_t lo, int& exponent) {
    if (lo > Top || (lo == Top && (hi & 1) != 0)) {
      if (++hi == 0) {
        hi = Top;
        ++exponent;
      }
    }
    return exponent >= 1 && exponent < 0x7FFF;
  }

#if FLT_EVAL_METHOD == 0
  // Operands with at most 53 significant bits, well inside the range of double: their sum
  // in double is exact when Knuth's TwoSum finds no error, and then it is the extended sum
  // too (an exact sum needs no rounding). Most sums of the world are sums of floats.
  // At most 53 significant bits and a magnitude in [2^-1000, 2^1000), well inside double.
  TOLVESSA_SOFT_INLINE static bool DoubleExact(SoftExtended a) {
    constexpr unsigned Low = Bias - 1000, Width = 2000;
    return (a.significand_ & 0x7FF) == 0 && (a.signExponent_ & 0x7FFFu) - Low < Width;
  }

  TOLVESSA_SOFT_INLINE static bool SumInDouble(double x, double y, SoftExtended& sum) {
    const double s = x + y;
    const double yPart = s - x;
    if ((x - (s - yPart)) + (y - yPart) != 0) return false;
    std::uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    const auto biased = static_cast<unsigned>((bits >> 52) & 0x7FF);
    if (biased == 0) {  // only an exact zero gets here: x87 and double both give +0
      sum = SoftExtended();
      return true;
    }
    sum.significand_ = ((bits << 11) | Top);
    sum.signExponent_ = static_cast<std::uint16_t>(((bits >> 48) & 0x8000) | (biased - 1023 + Bias));
    return true;
  }

  // A normal value with at most 53 significant bits, in double's range.
  TOLVESSA_SOFT_INLINE static double ToDouble(SoftExtended a) {
    const std::uint64_t bits = (std::uint64_t{a.signExponent_ & 0x8000u} << 48) |
                               (std::uint64_t{(a.signExponent_ & 0x7FFFu) - Bias + 1023} << 52) |
                               ((a.significand_ >> 11) & ((std::uint64_t{1} << 52) - 1));
    double result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
  }
#endif

  TOLVESSA_SOFT_INLINE static SoftExtended Sum(SoftExtended a, SoftExtended b, bool negateB) {
#if FLT_EVAL_METHOD == 0
    if (DoubleExact(a) && DoubleExact(b)) {
      const double y = ToDouble(b);
      if (SoftExtended sum; SumInDouble(ToDouble(a), negateB ? -y : y, sum)) return sum;
    }
#endif
    return SumExact(a, b, negateB);
  }

  TOLVESSA_SOFT_INLINE static SoftExtended SumWithFloat(SoftExtended a, float b, bool negateB) {
#if FLT_EVAL_METHOD == 0
    // (Finite, tested on the bits: a floating-point test would flag a signaling NaN.)
    std::uint32_t bits;
    std::memcpy(&bits, &b, sizeof bits);
    if (DoubleExact(a) && (bits & 0x7F800000) != 0x7F800000) {
      const double y = b;
      if (SoftExtended sum; SumInDouble(ToDouble(a), negateB ? -y : y, sum)) return sum;
    }
#endif
    return SumExact(a, SoftExtended(b), negateB);
  }

  static int Compare(SoftExtended a, SoftExtended b, bool signaling) {
    if (a.IsNaN() || b.IsNaN()) return CompareNaN(a, b, signaling);
    const bool aZero = (a.signExponent_ & 0x7FFF) == 0 && a.significand_ == 0;
    const bool bZero = (b.signExponent_ & 0x7FFF) == 0 && b.significand_ == 0;
    if (aZero && bZero) return Equal;
    const bool aNegative = (a.signExponent_ & 0x8000) != 0;
    if (aNegative != ((b.signExponent_ & 0x8000) != 0)) return aNegative ? Less : Greater;
    // Same sign: the magnitudes order as (biased exponent, significand) do.
    const unsigned ea = a.signExponent_ & 0x7FFFu, eb = b.signExponent_ & 0x7FFFu;
    if (ea == eb && a.significand_ == b.significand_) return Equal;
    const bool smaller = ea < eb || (ea == eb && a.significand_ < b.significand_);
    return smaller != aNegative ? Less : Greater;
  }

  std::int32_t ToInt32(bool nearest) const {
    // Below one half everything gives 0; below 2^30 no range limit is near.
    const int exponent = (signExponent_ & 0x7FFF) - Bias;
    if (exponent < -1) return 0;
    if (exponent >= 30) return ToInt32Slow(nearest);
    const int drop = 63 - exponent;
    std::uint64_t whole = drop == 64 ? 0 : significand_ >> drop;
    const std::uint64_t rest = significand_ << (64 - drop);  // drop >= 34
    if (nearest && (rest > Top || (rest == Top && (whole & 1) != 0))) ++whole;
    const auto magnitude = static_cast<std::int32_t>(whole);
    return (signExponent_ & 0x8000) != 0 ? -magnitude : magnitude;
  }

  std::uint64_t significand_ = 0;
  std::uint16_t signExponent_ = 0;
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
