// StrToFloat against glibc's strtold on x86-64, which rounds decimal text correctly into the
// same x87 extended format. Texts at and beside every kind of rounding boundary are written
// exactly from integers times powers of two, so any compiler with a 128-bit integer builds it.
#include <cfloat>
#if defined(__GLIBC__) && defined(__x86_64__) && LDBL_MANT_DIG == 64

#include "convert.h"

#include "ExactExt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every digit of m × 2^k: the product is built in limbs of nine decimal digits, least
// significant first, and written as an integer with a decimal exponent.
std::string ExactText(unsigned __int128 m, int k) {
  constexpr std::uint32_t Base = 1000000000;
  std::vector<std::uint32_t> limbs;
  for (; m != 0; m /= Base) limbs.push_back(static_cast<std::uint32_t>(m % Base));
  if (limbs.empty()) return "0";
  const auto multiply = [&limbs](std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product % Base);
      carry = product / Base;
    }
    for (; carry != 0; carry /= Base) limbs.push_back(static_cast<std::uint32_t>(carry % Base));
  };
  // 2^k, or 10^k / 5^-k, in factors below 2^32.
  const std::uint64_t factor = k >= 0 ? 2 : 5;
  const int chunk = k >= 0 ? 31 : 13;
  for (int left = std::abs(k); left > 0; left -= chunk) {
    std::uint64_t power = 1;
    for (int i = std::min(left, chunk); i > 0; --i) power *= factor;
    multiply(power);
  }
  std::string text = std::to_string(limbs.back());
  for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(*limb));
    text += digits;
  }
  return k < 0 ? text + "e-" + std::to_string(-k) : text;
}

// StrToFloat gives the value strtold gives, and refuses exactly where strtold overflows.
void ExpectLikeStrtold(const std::string& text) {
  const long double oracle = std::strtold(text.c_str(), nullptr);
  if (std::isinf(oracle)) {
    EXPECT_THROW(StrToFloat(text, '.'), EConvertError) << text.substr(0, 60);
    return;
  }
  Ext value{};
  ASSERT_NO_THROW(value = StrToFloat(text, '.')) << text.substr(0, 60);
  EXPECT_TRUE(SameExt(value, ExactExt(oracle)))
      << text.substr(0, 60) << "... (" << text.size() << " characters)";
}

// a (nonnegative), the midpoint to the next value up, and the values 2^-48 of a unit
// either side of the midpoint.
void ExpectBoundaryOf(long double a) {
  int exponent = 0;
  std::uint64_t significand = 0;
  if (a != 0) {
    significand = static_cast<std::uint64_t>(std::ldexp(std::frexp(a, &exponent), 64));
    exponent -= 64;
  }
  // A subnormal's unit is that of the smallest exponent.
  constexpr int Least = LDBL_MIN_EXP - LDBL_MANT_DIG;
  if (a == 0 || exponent < Least) {
    significand = a == 0 ? 0 : significand >> (Least - exponent);
    exponent = Least;
  }
  const unsigned __int128 middle = (static_cast<unsigned __int128>(significand) * 2 + 1) << 48;
  ExpectLikeStrtold(ExactText(significand, exponent));
  for (const unsigned __int128 m : {middle, middle - 1, middle + 1})
    ExpectLikeStrtold(ExactText(m, exponent - 49));
}

TEST(StrToFloatOracle, BoundariesAcrossTheRange) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> exponent(-16445 - 64, 16383);
  for (int i = 0; i < 120; ++i) {
    const std::uint64_t significand = random() | std::uint64_t{1} << 63;
    ExpectBoundaryOf(std::ldexp(static_cast<long double>(significand), exponent(random) - 63));
  }
  // The ends: zero and the smallest subnormal, the change to normals, the largest value.
  for (long double a : {0.0L, LDBL_TRUE_MIN, 2 * LDBL_TRUE_MIN, LDBL_MIN - LDBL_TRUE_MIN,
                        LDBL_MIN, LDBL_MAX, 1.0L, 0x1p64L - 1})
    ExpectBoundaryOf(a);
}

TEST(StrToFloatOracle, RandomShortTexts) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> length(1, 24), digit(0, 9), exponent(-4975, 4955);
  for (int i = 0; i < 4000; ++i) {
    std::string digits;
    for (int n = length(random); n > 0; --n) digits += static_cast<char>('0' + digit(random));
    const std::size_t point = random() % (digits.size() + 1);
    ExpectLikeStrtold((random() % 2 ? "-" : "") + digits.substr(0, point) + "." +
                      digits.substr(point) + "e" + std::to_string(exponent(random)));
  }
}

TEST(StrToFloatOracle, LongTextsAndManyZeros) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> digit(0, 9), exponent(-9900, 4900), zeros(0, 6000);
  for (int i = 0; i < 40; ++i) {
    std::string digits(5000, '0');
    for (char& d : digits) d = static_cast<char>('0' + digit(random));
    ExpectLikeStrtold(digits + "e" + std::to_string(exponent(random)));
  }
  for (int i = 0; i < 200; ++i) {
    const int leading = zeros(random), trailing = zeros(random);
    const std::string digits = std::to_string(random() % 100000 + 1);
    ExpectLikeStrtold("0." + std::string(static_cast<std::size_t>(leading), '0') + digits +
                      std::string(static_cast<std::size_t>(trailing), '0') + "e" +
                      std::to_string(exponent(random) / 2 + leading));
  }
}

// FloatToStr's 15 digits are glibc's correctly rounded ones (ties to even): two texts of
// 15 significant digits that read as the same extended value are the same decimal.
TEST(FloatToStrOracle, DigitsOfPrintf) {
  auto expectDigits = [](double value) {
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.14e", value);
    EXPECT_TRUE(SameExt(StrToFloat(FloatToStr(value, '.'), '.'), StrToFloat(printed, '.')))
        << printed << " written as " << FloatToStr(value, '.');
  };
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    const auto bits = static_cast<std::uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) expectDigits(f);
  }
  // Powers of two with exactly 16 digits end in a 5: a tie at 15 digits.
  for (int exponent = -1074; exponent <= 1023; ++exponent) expectDigits(std::ldexp(1.0, exponent));
}

}  // namespace

#endif
