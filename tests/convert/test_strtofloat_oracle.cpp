// StrToFloat against glibc's strtold on x86-64, which rounds decimal text correctly into the
// same x87 extended format. Texts at and beside every kind of rounding boundary are made
// exact with IEEE quadruple (113 bits hold a midpoint of two 64-bit values exactly).
#include <cfloat>
#if defined(__GLIBC__) && defined(__x86_64__) && LDBL_MANT_DIG == 64

#include "convert.h"

#include "ExactExt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <math.h>
#include <stdlib.h>

namespace {

using Quad = _Float128;

// Every digit of v: enough of them that the rest would only be zeros.
std::string ExactText(Quad v) {
  if (v == 0) return "0";
  const int top = ilogbf128(v);
  const int places = std::max(0, 112 - top) + static_cast<int>(std::floor(top * 0.30103)) + 2;
  std::string text(static_cast<std::size_t>(places) + 64, '\0');
  const std::string format = "%." + std::to_string(places) + "e";
  text.resize(static_cast<std::size_t>(
      strfromf128(text.data(), text.size(), format.c_str(), v)));
  return text;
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

// a, the midpoint to the next value up, and the quadruple values just beside it.
void ExpectBoundaryOf(long double a) {
  const long double b = std::nextafter(a, LDBL_MAX * 2);
  const Quad middle = std::isinf(b) ? Quad{a} + (Quad{a} - Quad{std::nextafter(a, 0.0L)}) / 2
                                    : (Quad{a} + Quad{b}) / 2;
  ExpectLikeStrtold(ExactText(Quad{a}));
  ExpectLikeStrtold(ExactText(middle));
  ExpectLikeStrtold(ExactText(nextafterf128(middle, 0)));
  ExpectLikeStrtold(ExactText(nextafterf128(middle, middle * 2)));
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
