// The formulas of collisions and molecule turns, evaluated first in double, against their
// extended definitions on the x87 and on the software type: the same bits and the same
// faults, on operands of every kind (values of the field, integers, short significands
// that put results on and beside ties, magnitudes close together, any bits, the special
// values).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>

#include "FloatOutcome.h"
#include "Formulas.h"
#include "SoftExtended.h"

namespace {

static_assert(std::is_same_v<Ext, long double>, "needs the x87 format as the chosen type");

constexpr int MaxArity = 9;

using TArgs = std::array<float, MaxArity>;
using TFormula = float (*)(const TArgs&);

template <auto F, std::size_t... I>
float Apply(const TArgs& a, std::index_sequence<I...>) {
  return F(a[I]...);
}

struct TCase {
  const char* name;
  int arity;
  TFormula fast, hard, soft;
};

#define TOLVESSA_FORMULA(Name, N)                                                             \
  TCase {                                                                                     \
    #Name, N,                                                                                 \
        [](const TArgs& a) { return Apply<&Formulas::Name>(a, std::make_index_sequence<N>{}); }, \
        [](const TArgs& a) {                                                                  \
          return Apply<&Formulas::Definition::Name<long double>>(a, std::make_index_sequence<N>{}); \
        },                                                                                    \
        [](const TArgs& a) {                                                                  \
          return Apply<&Formulas::Definition::Name<SoftExtended>>(a,                         \
                                                                  std::make_index_sequence<N>{}); \
        }                                                                                     \
  }

const TCase Cases[] = {
    TOLVESSA_FORMULA(Distance, 4),   TOLVESSA_FORMULA(Midpoint, 2),
    TOLVESSA_FORMULA(Normal, 3),     TOLVESSA_FORMULA(Projection, 4),
    TOLVESSA_FORMULA(Clearance, 2),  TOLVESSA_FORMULA(Push, 3),
    TOLVESSA_FORMULA(Energy, 5),     TOLVESSA_FORMULA(Inertia, 5),
    TOLVESSA_FORMULA(Momentum, 9),   TOLVESSA_FORMULA(AngularSpeed, 2),
    TOLVESSA_FORMULA(Along, 4),      TOLVESSA_FORMULA(Cohesion, 2),
};

int Check(const TCase& c, const TArgs& args) {
  const TResult fast = OnHardware([&] { return c.fast(args); });
  const TResult hard = OnHardware([&] { return c.hard(args); });
  const TResult soft = OnSoftware([&] { return c.soft(args); });
  if (Same(fast, hard) && Same(fast, soft)) return 0;
  std::ostringstream operands;
  operands << std::hexfloat;
  for (int i = 0; i < c.arity; ++i) operands << (i == 0 ? "" : ", ") << args[i];
  ADD_FAILURE() << c.name << "(" << operands.str() << ")" << std::hex << ": double 0x"
                << fast.bits << "/" << fast.faults << ", x87 0x" << hard.bits << "/"
                << hard.faults << ", software 0x" << soft.bits << "/" << soft.faults;
  return 1;
}

TEST(Formulas, TheConstantsAreTheExtendedValuesOfTheDecimals) {
  using namespace Formulas::Definition;
  EXPECT_EQ(NinetyNineHundredths<long double>, 0.99L);
  EXPECT_EQ(OneHundredth<long double>, 0.01L);
}

TEST(Formulas, SameBitsAndFaultsAsTheExtendedDefinitions) {
  std::mt19937_64 random(20261222);
  auto bits = [&] { return static_cast<std::uint32_t>(random()); };
  const float special[] = {0.0f,          -0.0f,          1.0f,     -1.0f,    0x1p-149f,
                           0x1p-126f,     0x1.fffffep127f, -0x1.fffffep127f, INFINITY,
                           -INFINITY,     NAN,            0x1p64f,  0x1p-64f, 0x1p126f,
                           0x1.8p126f,    0x1p127f,       6.0f,     16.0f};
  // Each kind fills every operand of one evaluation.
  const std::function<float()> kinds[] = {
      // Values of the field: positions, velocities, radii, factors.
      [&] { return static_cast<float>(bits() % 82500) / 97.0f; },
      [&] { return static_cast<float>(static_cast<int>(bits() % 2001) - 1000) / 300.0f; },
      // Integers: exact squares, sums and halves.
      [&] { return static_cast<float>(static_cast<int>(bits() % 1601) - 800); },
      // Short significands: products, quotients and halves on or beside a tie.
      [&] { return Make(bits() & 1, 120 + bits() % 16, bits() & 0x7FF000); },
      // Floats of one narrow band of magnitudes.
      [&] { return Make(bits() & 1, 127 + bits() % 3, bits()); },
      // Any bits.
      [&] { return Quiet(std::bit_cast<float>(bits())); },
      // Magnitudes far apart and the special values.
      [&] { return Make(bits() & 1, bits() % 255, bits()); },
      [&] { return special[bits() % std::size(special)]; },
  };
  int failures = 0;
  for (const TCase& c : Cases) {
    for (int n = 0; n < 30'000 && failures < 10; ++n) {
      for (const auto& kind : kinds) {
        TArgs args{};
        for (int i = 0; i < c.arity; ++i) args[i] = kind();
        failures += Check(c, args);
        // Operands of a molecule or a pair: a few values, the others close to them.
        for (int i = 1; i < c.arity; ++i)
          if (bits() % 2) args[i] = args[bits() % i] * (1 + static_cast<float>(bits() % 64) / 256);
        failures += Check(c, args);
      }
    }
  }
  std::feclearexcept(Watched);
  ClearSoftFaults();
}

// Distances on and just beside the point between two floats, where the double value may
// land on the tie or a few units of its last place from it: sqrt(X^2 + d^2) is about
// X + d^2 / 2X, which for d^2 near X times the unit of X's last place lies half a unit
// above X; the floats d around that root step the distance across the tie a few tens of
// the double's units at a time (a few hundred land on it).
TEST(Formulas, DistancesBesideTies) {
  std::mt19937_64 random(20261223);
  const auto formula = std::find_if(std::begin(Cases), std::end(Cases), [](const TCase& c) {
    return std::string_view(c.name) == "Distance";
  });
  ASSERT_NE(formula, std::end(Cases));
  int failures = 0;
  for (int n = 0; n < 40'000 && failures < 10; ++n) {
    const float x = std::ldexp(1.0f + static_cast<float>(random() % (1u << 23)) * 0x1p-23f,
                               static_cast<int>(random() % 12));
    const float unit = std::nextafter(x, INFINITY) - x;
    float d = std::sqrt(x * unit);
    for (int k = 0; k < 4; ++k) d = std::nextafter(d, 0.0f);
    for (int k = 0; k < 8 && failures < 10; ++k, d = std::nextafter(d, INFINITY)) {
      failures += Check(*formula, TArgs{x, d, 0, 0});
      failures += Check(*formula, TArgs{-d, x, 0, 0});
    }
  }
  std::feclearexcept(Watched);
  ClearSoftFaults();
}

}  // namespace
