// The extended format of the x87 (a 64-bit significand with an explicit integer bit, a
// 15-bit exponent, subnormals, signed zeros), in software: every operation rounds to
// nearest with ties to even, exactly as the x87 does at 64-bit precision, and records
// overflow, division by zero and invalid operations in sticky flags of its own thread.
// It gives the world the same results where the compiler's long double is another format.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>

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
  SoftExtended(float value);   // NOLINT: exact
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
  float ToSingle() const;
  // Nearest 32-bit integer, ties to even; INT32_MIN when out of range or not a number.
  std::int32_t RoundHalfEven() const;
  // Toward zero; INT32_MIN when out of range or not a number.
  std::int32_t TruncateTowardZero() const;

  friend SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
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
  friend bool operator==(SoftExtended a, SoftExtended b) { return Compare(a, b) == Equal; }
  friend bool operator!=(SoftExtended a, SoftExtended b) { return Compare(a, b) != Equal; }
  friend bool operator<(SoftExtended a, SoftExtended b) { return CompareSignaling(a, b) == Less; }
  friend bool operator>(SoftExtended a, SoftExtended b) {
    return CompareSignaling(a, b) == Greater;
  }
  friend bool operator<=(SoftExtended a, SoftExtended b) {
    const int order = CompareSignaling(a, b);
    return order == Less || order == Equal;
  }
  friend bool operator>=(SoftExtended a, SoftExtended b) {
    const int order = CompareSignaling(a, b);
    return order == Greater || order == Equal;
  }

  constexpr bool IsNaN() const {
    return (signExponent_ & 0x7FFF) == 0x7FFF && (significand_ << 1) != 0;
  }

  static constexpr int Bias = 16383;

private:
  enum Order { Less, Equal, Greater, Unordered };
  static int Compare(SoftExtended a, SoftExtended b);
  static int CompareSignaling(SoftExtended a, SoftExtended b);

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
