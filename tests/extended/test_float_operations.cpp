// The formulas of one operation on two floats, done in float, against their extended
// definitions on the x87 and on the software type: the same bits and the same faults, on
// operand pairs of every kind (any bits, magnitudes close together and far apart, values
// of the field, short significands whose products and quotients fall on ties).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>

#include "Formulas.h"
#include "FloatOutcome.h"
#include "SoftExtended.h"
#include "uGrid.h"

namespace {

static_assert(std::is_same_v<Ext, long double>, "needs the x87 format as the chosen type");

// Checks the four operations on one pair; returns the number of mismatches reported.
int CheckPair(float a, float b) {
  a = Quiet(a);
  b = Quiet(b);
  volatile float va = a, vb = b;
  struct TOp {
    const char* name;
    float (*fast)(float, float);
    long double (*hard)(long double, float);
    SoftExtended (*soft)(SoftExtended, float);
  };
  static const TOp ops[] = {
      {"+", AddFloats, [](long double x, float y) { return x + y; },
       [](SoftExtended x, float y) { return x + y; }},
      {"-", SubtractFloats, [](long double x, float y) { return x - y; },
       [](SoftExtended x, float y) { return x - y; }},
      {"*", MultiplyFloats, [](long double x, float y) { return x * y; },
       [](SoftExtended x, float y) { return x * y; }},
      {"/", DivideFloats, [](long double x, float y) { return x / y; },
       [](SoftExtended x, float y) { return x / y; }},
  };
  int failures = 0;
  for (const TOp& op : ops) {
    const TResult fast = OnHardware([&] { return op.fast(va, vb); });
    const TResult hard = OnHardware([&] { return ToSingle(op.hard(va, vb)); });
    const TResult soft = OnSoftware([&] { return op.soft(SoftExtended(a), b).ToSingle(); });
    if (Same(fast, hard) && Same(fast, soft)) continue;
    ++failures;
    ADD_FAILURE() << std::hexfloat << a << " " << op.name << " " << b << std::hex << ": float 0x"
                  << fast.bits << "/" << fast.faults << ", x87 0x" << hard.bits << "/"
                  << hard.faults << ", software 0x" << soft.bits << "/" << soft.faults;
  }
  return failures;
}

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }


TEST(FloatOperations, SameBitsAndFaultsAsTheExtendedFormulas) {
  std::mt19937_64 random(20261222);
  auto bits = [&] { return static_cast<std::uint32_t>(random()); };
  int failures = 0;
  constexpr int Pairs = 250'000;
  for (int n = 0; n < Pairs && failures < 10; ++n) {
    // Any bits at all.
    failures += CheckPair(FromBits(bits()), FromBits(bits()));
    // Exponents within 40 of each other, where sums keep bits of both.
    const std::uint32_t e = bits() % 254 + 1;
    const std::uint32_t f = std::clamp<std::int64_t>(e + bits() % 81 - 40, 0, 254);
    failures += CheckPair(Make(bits() & 1, e, bits()), Make(bits() & 1, f, bits()));
    // Short significands: products and quotients that fall on or beside a tie.
    failures += CheckPair(Make(bits() & 1, 100 + bits() % 56, bits() & 0x7FF000),
                          Make(bits() & 1, 100 + bits() % 56, (bits() & 0x7FF) << 12 | 0x800));
    // Values of the field: positions, velocities, radii, Redux values.
    failures += CheckPair(static_cast<float>(bits() % 80000) / 97.0f,
                          static_cast<float>(static_cast<int>(bits() % 2001) - 1000) / 300.0f);
  }
  const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p-149f, 0x1p-126f, 0x1.fffffep127f,
                           -0x1.fffffep127f, INFINITY, -INFINITY, NAN, 0x1p64f, 0x1p-64f};
  for (float a : special)
    for (float b : special) CheckPair(a, b);
  std::feclearexcept(Watched);
  ClearSoftFaults();
}

// The growth of a redox balance (bonding's one formula of three operations), where double
// holds it exactly and where it takes the extended formula, against that formula on both
// types: Redux-like values, and floats of magnitudes around the bounds of the double path.
int CheckGrowth(float balance, float partner, float held) {
  using std::fabs;
  balance = Quiet(balance);
  partner = Quiet(partner);
  held = Quiet(held);
  volatile float vb = balance, vp = partner, vh = held;
  const TResult fast = OnHardware([&] { return BalanceGrowth(vb, vp, vh); });
  const TResult hard = OnHardware([&] {
    const long double b = vb;
    return ToSingle(fabs(b - vp + vh) - fabs(b));
  });
  const TResult soft = OnSoftware([&] {
    const SoftExtended b = balance;
    return (fabs(b - partner + held) - fabs(b)).ToSingle();
  });
  if (Same(fast, hard) && Same(fast, soft)) return 0;
  ADD_FAILURE() << std::hexfloat << "growth(" << balance << ", " << partner << ", " << held
                << ")" << std::hex << ": fast 0x" << fast.bits << "/" << fast.faults << ", x87 0x"
                << hard.bits << "/" << hard.faults << ", software 0x" << soft.bits << "/"
                << soft.faults;
  return 1;
}

TEST(FloatOperations, BalanceGrowthAsTheExtendedFormula) {
  std::mt19937_64 random(1222);
  auto bits = [&] { return static_cast<std::uint32_t>(random()); };
  auto nearBounds = [&] { return Make(bits() & 1, 100 + bits() % 46, bits()); };
  auto redux = [&] { return static_cast<float>(static_cast<int>(bits() % 4001) - 2000) / 1000.0f; };
  int failures = 0;
  for (int n = 0; n < 300'000 && failures < 10; ++n) {
    failures += CheckGrowth(nearBounds(), nearBounds(), nearBounds());
    failures += CheckGrowth(redux() * static_cast<float>(bits() % 5), redux(), redux());
    failures += CheckGrowth(FromBits(bits()), redux(), FromBits(bits()));
  }
  std::feclearexcept(Watched);
  ClearSoftFaults();
}

}  // namespace
