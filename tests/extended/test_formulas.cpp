// The book of formulas against itself: every formula's fast form against its extended
// definition on the x87 and on the software type, with the same bits and the same faults.
// Random operands almost never land where a fast form could be wrong, so each formula also
// gets operands built to sit there: values on and beside the ties between two floats (at
// distances from a unit of a float's last place down to below a unit of the extended
// format's), results at the subnormal edge, zeros of either sign and sums that cancel to one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "FloatOutcome.h"
#include "Formulas.h"
#include "SoftExtended.h"

namespace {

// The world's own type: the x87's where the world reads the hardware's flags, the software
// type where it runs as a platform without them.
static_assert(std::is_same_v<Ext, long double> == static_cast<bool>(TOLVESSA_HARDWARE_FLAGS));

constexpr int MaxArity = 9;
using TArgs = std::array<float, MaxArity>;

struct TFormula {
  const char* name;
  int arity;
  bool floats;  // a float result, else an integer or truth value
  std::function<std::uint32_t(const TArgs&)> fast, hard, soft;
};

template <auto F, std::size_t... I>
std::uint32_t Apply(const TArgs& a, std::index_sequence<I...>) {
  return BitsOfResult(F(a[I]...));
}

// A formula of N float operands, fast and by its definition on each type.
#define TOLVESSA_FORMULA(Name, N, Floats)                                                   \
  TFormula {                                                                                \
    #Name, N, Floats,                                                                       \
        [](const TArgs& a) { return Apply<&Formulas::Name>(a, std::make_index_sequence<N>{}); }, \
        [](const TArgs& a) {                                                                \
          return Apply<&Formulas::Definition::Name<long double>>(a,                         \
                                                                 std::make_index_sequence<N>{}); \
        },                                                                                  \
        [](const TArgs& a) {                                                                \
          return Apply<&Formulas::Definition::Name<SoftExtended>>(a,                        \
                                                                  std::make_index_sequence<N>{}); \
        }                                                                                   \
  }
// The float operations, called by their plain names.
#define TOLVESSA_OPERATION(Name)                                                            \
  TFormula {                                                                                \
    #Name, 2, true, [](const TArgs& a) { return BitsOfResult(Name(a[0], a[1])); },          \
        [](const TArgs& a) {                                                                \
          return BitsOfResult(Formulas::Definition::Name<long double>(a[0], a[1]));         \
        },                                                                                  \
        [](const TArgs& a) {                                                                \
          return BitsOfResult(Formulas::Definition::Name<SoftExtended>(a[0], a[1]));        \
        }                                                                                   \
  }

// Formulas whose operands are not all floats take them as floats that hold integers (any
// other, a conversion that would fault, as 0).
std::int32_t Whole(float v) { return Magnitude::Below<31>(v) ? static_cast<std::int32_t>(v) : 0; }
template <typename E>
float StartVelocityOf(float draw) {
  return Formulas::Definition::StartVelocity<E>(Whole(draw));
}
float FastStartVelocity(float draw) { return Formulas::StartVelocity(Whole(draw)); }
template <typename E>
bool PastHighWallOf(float x, float wall, float r) {
  return Formulas::Definition::PastHighWall<E>(x, Whole(wall), r);
}
bool FastPastHighWall(float x, float wall, float r) {
  return Formulas::PastHighWall(x, Whole(wall), r);
}
template <typename E>
bool WithinWallsOf(float x, float y, float r, float width, float height) {
  return Formulas::Definition::WithinWalls<E>(x, y, r, Whole(width), Whole(height));
}
bool FastWithinWalls(float x, float y, float r, float width, float height) {
  return Formulas::WithinWalls(x, y, r, Whole(width), Whole(height));
}
// The walls as a world's motion takes them, atom after atom: the radius already met in the
// atom before, or met after another radius (which was kept, as 1.5 is).
bool KeptWithinWalls(float x, float y, float r, float width, float height) {
  Formulas::TWalls walls(Whole(width), Whole(height));
  walls.Within(0, 0, r);
  return walls.Within(x, y, r);
}
bool WithinWallsAfterAnother(float x, float y, float r, float width, float height) {
  Formulas::TWalls walls(Whole(width), Whole(height));
  walls.Within(0, 0, 1.5f);
  walls.Within(0, 0, r);
  return walls.Within(x, y, r);
}

// The cells and windows, for the world's cell of 4 and reach of 54.
template <typename E>
std::int32_t CellOfDefinition(float c) { return Formulas::Definition::CellOf<E, 4>(c); }
template <typename E>
std::int32_t WindowStartDefinition(float c) { return Formulas::Definition::WindowStart<E, 4, 54>(c); }
template <typename E>
std::int32_t WindowEndDefinition(float c) { return Formulas::Definition::WindowEnd<E, 4, 54>(c); }

// A turn's overlap tests as Collide makes them: apart for certain, else the whole test; in
// float only where every operand is in the range the caller keeps to.
bool FastOverlapsOf(float px, float py, float rp, float qx, float qy, float rq) {
  for (const float v : {px, py, rp, qx, qy, rq})
    if (!Formulas::OverlapsInFloatTakes(v)) return Formulas::Overlaps(px, py, rp, qx, qy, rq);
  const Formulas::TOverlapsOf overlaps(px, py, rp);
  return !overlaps.Apart(qx, qy, rq) && overlaps(qx, qy, rq);
}
// A full atom's weighing of its slots: one balance and partner, each held value in turn.
float FastBalanceGrowths(float balance, float partnerRedux, float heldRedux) {
  return Formulas::TBalanceGrowths(balance, partnerRedux)(heldRedux);
}

#define TOLVESSA_WRAPPED(Name, N, Floats, Fast, Definition)                                 \
  TFormula {                                                                                \
    Name, N, Floats, [](const TArgs& a) { return Apply<&Fast>(a, std::make_index_sequence<N>{}); }, \
        [](const TArgs& a) {                                                                \
          return Apply<&Definition<long double>>(a, std::make_index_sequence<N>{});         \
        },                                                                                  \
        [](const TArgs& a) {                                                                \
          return Apply<&Definition<SoftExtended>>(a, std::make_index_sequence<N>{});        \
        }                                                                                   \
  }

const std::vector<TFormula>& Book() {
  static const std::vector<TFormula> book = {
      TOLVESSA_OPERATION(AddFloats),
      TOLVESSA_OPERATION(SubtractFloats),
      TOLVESSA_OPERATION(MultiplyFloats),
      TOLVESSA_OPERATION(DivideFloats),
      TOLVESSA_FORMULA(Overlaps, 6, false),
      TOLVESSA_WRAPPED("OverlapsOf", 6, false, FastOverlapsOf, Formulas::Definition::Overlaps),
      TOLVESSA_FORMULA(Distance, 4, true),
      TOLVESSA_FORMULA(Midpoint, 2, true),
      TOLVESSA_FORMULA(Normal, 3, true),
      TOLVESSA_FORMULA(Projection, 4, true),
      TOLVESSA_FORMULA(Clearance, 2, true),
      TOLVESSA_FORMULA(Push, 3, true),
      TOLVESSA_FORMULA(Energy, 5, true),
      TOLVESSA_FORMULA(Inertia, 5, true),
      TOLVESSA_FORMULA(Momentum, 9, true),
      TOLVESSA_FORMULA(AngularSpeed, 2, true),
      TOLVESSA_FORMULA(Along, 4, true),
      TOLVESSA_FORMULA(Cohesion, 2, true),
      TOLVESSA_WRAPPED("CellOf", 1, false, Formulas::CellOf<4>, CellOfDefinition),
      TOLVESSA_WRAPPED("WindowStart", 1, false, (Formulas::WindowStart<4, 54>), WindowStartDefinition),
      TOLVESSA_WRAPPED("WindowEnd", 1, false, (Formulas::WindowEnd<4, 54>), WindowEndDefinition),
      TOLVESSA_FORMULA(BalanceGrowth, 3, true),
      TOLVESSA_WRAPPED("BalanceGrowths", 3, true, FastBalanceGrowths, Formulas::Definition::BalanceGrowth),
      TOLVESSA_FORMULA(Favoured, 2, false),
      TOLVESSA_WRAPPED("StartVelocity", 1, true, FastStartVelocity, StartVelocityOf),
      TOLVESSA_FORMULA(PastLowWall, 2, false),
      TOLVESSA_WRAPPED("PastHighWall", 3, false, FastPastHighWall, PastHighWallOf),
      TOLVESSA_WRAPPED("WithinWalls", 5, false, FastWithinWalls, WithinWallsOf),
      TOLVESSA_WRAPPED("KeptWithinWalls", 5, false, KeptWithinWalls, WithinWallsOf),
      TOLVESSA_WRAPPED("WithinWallsAfterAnother", 5, false, WithinWallsAfterAnother, WithinWallsOf),
      TOLVESSA_FORMULA(Rebound, 2, true),
      TOLVESSA_FORMULA(BoxStart, 2, false),
      TOLVESSA_FORMULA(BoxEnd, 2, false),
  };
  return book;
}

const TFormula& Named(std::string_view name) {
  const auto& book = Book();
  const auto found = std::find_if(book.begin(), book.end(),
                                  [&](const TFormula& f) { return name == f.name; });
  if (found == book.end()) throw std::invalid_argument(std::string(name));
  return *found;
}

// The forms of two formulas at once (Formulas.h): lane 0 evaluates formula `first` on its
// operands, lane 1 formula `second` on its own; `shared` lists operands the lanes have in
// common, which lane 1 takes from lane 0. Each returns lane 0's bits in the low half.
struct TLanes {
  const char* name;
  const char* first;
  const char* second;
  std::vector<int> shared;
  std::function<std::uint64_t(const TArgs&, const TArgs&)> fast;
  // Operands that the fast form decides, raising nothing, for either lane.
  TArgs calmFirst, calmSecond;
};

std::uint64_t Lanes(float first, float second) {
  return (std::uint64_t{BitsOfResult(second)} << 32) | BitsOfResult(first);
}

const std::vector<TLanes>& LaneForms() {
  static const std::vector<TLanes> forms = {
      {"CohesionOfBoth", "Cohesion", "Cohesion", {},
       [](const TArgs& a, const TArgs& b) {
         float x = a[0], y = b[0];
         Formulas::CohesionOfBoth(x, y, a[1], b[1]);
         return Lanes(x, y);
       },
       {100.25f, 103.5f}, {200.5f, 190.0f}},
      {"PushOfBoth", "Push", "Push", {2},
       [](const TArgs& a, const TArgs& b) {
         const Formulas::FloatPair r = Formulas::PushOfBoth({a[0], b[0]}, {a[1], b[1]}, a[2]);
         return Lanes(r.first, r.second);
       },
       {100.5f, 99.0f, 0.0125f}, {50.25f, 51.0f, 0.0125f}},
      {"EnergyAndInertia", "Energy", "Inertia", {},
       [](const TArgs& a, const TArgs& b) {
         const Formulas::FloatPair r =
             Formulas::EnergyAndInertia(a[0], b[0], a[1], a[2], a[3], a[4], b[1], b[2], b[3], b[4]);
         return Lanes(r.first, r.second);
       },
       {1.5f, 0.25f, -0.5f, 0.125f, 0.0625f}, {10.0f, 101.0f, 99.5f, 100.0f, 100.25f}},
  };
  return forms;
}

// Compares one evaluation; counts and reports a mismatch. Operands that are not a number
// are quieted: no world holds a signaling one.
class TChecker {
public:
  void operator()(const TFormula& f, TArgs args) {
    for (int i = 0; i < f.arity; ++i) args[i] = Quiet(args[i]);
    const TResult fast = AsTheWorldSees([&] { return f.fast(args); });
    const TResult hard = OnHardware([&] { return f.hard(args); });
    const TResult soft = OnSoftware([&] { return f.soft(args); });
    ++checked_;
    CheckLanes(f.name, args);
    if (Same(fast, hard, f.floats) && Same(fast, soft, f.floats)) return;
    if (++failures_ > 12) return;
    std::ostringstream operands;
    operands << std::hexfloat;
    for (int i = 0; i < f.arity; ++i) operands << (i == 0 ? "" : ", ") << args[i];
    ADD_FAILURE() << f.name << "(" << operands.str() << ")" << std::hex << ": fast 0x"
                  << fast.bits << "/" << fast.faults << ", x87 0x" << hard.bits << "/"
                  << hard.faults << ", software 0x" << soft.bits << "/" << soft.faults;
  }
  void operator()(std::string_view name, const TArgs& args) { (*this)(Named(name), args); }
  int Failures() const { return failures_; }
  long Checked() const { return checked_; }
  ~TChecker() {
    std::feclearexcept(Watched);
    ClearSoftFaults();
  }

private:
  // Every evaluation of a formula that a form of two lanes has is also one lane of that
  // form, with the other lane the same operands, calm ones, or the last ones that lane's
  // formula was checked with (of another kind, most often).
  void CheckLanes(std::string_view name, const TArgs& args) {
    for (const TLanes& form : LaneForms()) {
      if (name == form.first)
        for (const TArgs* other : {&args, &form.calmSecond, Last(form.second)})
          if (other) CheckLanes(form, args, *other);
      if (name == form.second)
        for (const TArgs* other : {&args, &form.calmFirst, Last(form.first)})
          if (other) CheckLanes(form, *other, args);
    }
    last_[std::string(name)] = args;
  }
  const TArgs* Last(const char* name) const {
    const auto found = last_.find(name);
    return found == last_.end() ? nullptr : &found->second;
  }
  void CheckLanes(const TLanes& form, const TArgs& first, TArgs second) {
    for (const int i : form.shared) second[i] = first[i];
    const TFormula &f = Named(form.first), &g = Named(form.second);
    std::uint64_t fastBits = 0;
    const int fastFaults = AsTheWorldSees([&] {
                             fastBits = form.fast(first, second);
                             return 0;
                           }).faults;
    const TResult hard[] = {OnHardware([&] { return f.hard(first); }),
                            OnHardware([&] { return g.hard(second); })};
    const TResult soft[] = {OnSoftware([&] { return f.soft(first); }),
                            OnSoftware([&] { return g.soft(second); })};
    bool same = true;
    for (int lane = 0; lane < 2; ++lane) {
      const TResult fast{static_cast<std::uint32_t>(fastBits >> (32 * lane)), fastFaults};
      same = same && Same(fast, {hard[lane].bits, hard[0].faults | hard[1].faults}) &&
             Same(fast, {soft[lane].bits, soft[0].faults | soft[1].faults});
    }
    ++checked_;
    if (same || ++failures_ > 12) return;
    std::ostringstream operands;
    operands << std::hexfloat;
    for (int i = 0; i < f.arity; ++i) operands << (i == 0 ? "" : ", ") << first[i];
    operands << " | ";
    for (int i = 0; i < g.arity; ++i) operands << (i == 0 ? "" : ", ") << second[i];
    ADD_FAILURE() << form.name << "(" << operands.str() << ")" << std::hex << ": fast 0x"
                  << fastBits << "/" << fastFaults << ", x87 0x" << hard[0].bits << " 0x"
                  << hard[1].bits << "/" << (hard[0].faults | hard[1].faults) << ", software 0x"
                  << soft[0].bits << " 0x" << soft[1].bits << "/"
                  << (soft[0].faults | soft[1].faults);
  }

  int failures_ = 0;
  long checked_ = 0;
  std::map<std::string, TArgs> last_;
};

// --- Building operands ------------------------------------------------------------------

float Bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
float Up(float x) { return std::nextafter(x, std::numeric_limits<float>::infinity()); }
float Down(float x) { return std::nextafter(x, -std::numeric_limits<float>::infinity()); }
// The unit of x's last place (of the smallest subnormal for x = 0).
float Unit(float x) { return std::fabs(Up(std::fabs(x)) - std::fabs(x)); }

// Floats of every magnitude where the formulas' ties matter: subnormal, the normal binades
// across the range, the field's values; both signs, odd and even last bits.
float AnyScale(std::mt19937_64& random) {
  const auto r = static_cast<std::uint32_t>(random());
  switch (random() % 4) {
    case 0: return Make(r & 1, 1 + random() % 253, r >> 1);
    case 1: return Make(r & 1, 120 + random() % 16, r >> 1);
    case 2: return Make(r & 1, 0, r >> 1);  // subnormal
    default: return static_cast<float>(r % 82500) / 97.0f * ((r & 1) ? -1.0f : 1.0f);
  }
}

// The offsets that reach the ties beside a float x, as p x unit x k, with unit that of x's
// last place and p x unit a float: half a unit x (1 - 2^-2i) for i = 1 to 22, from a
// quarter of a unit away from the tie down to 2^-44 of a unit, beyond the last place of
// double and of extended; and half a unit exactly. A negative offset reaches the tie below
// x, a positive one the tie above.
struct TOffset {
  float p, k;
};
std::vector<TOffset> TieOffsets() {
  std::vector<TOffset> offsets;
  for (int i = 1; i <= 22; ++i)  // (2^i + 1) x (1 - 2^-i) x 2^-(i + 1) = (1 - 2^-2i) / 2
    offsets.push_back({std::ldexp(1.0f, i) + 1, (1 - std::ldexp(1.0f, -i)) * std::ldexp(1.0f, -i - 1)});
  offsets.push_back({1, 0.5f});
  return offsets;
}

// Every float of a few, with each of a few others: zeros of both signs, the smallest and
// largest of each kind, units and infinities.
std::vector<float> Specials() {
  using L = std::numeric_limits<float>;
  std::vector<float> specials;
  for (float v : {0.0f, 0x1p-149f, 0x1p-126f, 0x1.fffffcp-127f, 1.0f, 0x1p-64f, 0x1p64f,
                  0x1p126f, 0x1.8p126f, 0x1p127f, L::max(), L::infinity(), L::quiet_NaN(),
                  6.0f, 16.0f, 800.0f, 0x1p30f, 0x1p100f, 0x1p-17f, 0x1p10f}) {
    specials.push_back(v);
    specials.push_back(-v);
  }
  return specials;
}

// --- The table --------------------------------------------------------------------------

// Random operands of many kinds, each kind filling every operand of an evaluation, and then
// operands close to each other, as those of a molecule or a pair.
TEST(Formulas, RandomOperandsOfEveryKind) {
  std::mt19937_64 random(20261222);
  auto bits = [&] { return static_cast<std::uint32_t>(random()); };
  const std::vector<float> special = Specials();
  const std::function<float()> kinds[] = {
      [&] { return static_cast<float>(bits() % 82500) / 97.0f; },
      [&] { return static_cast<float>(static_cast<int>(bits() % 2001) - 1000) / 300.0f; },
      [&] { return static_cast<float>(static_cast<int>(bits() % 1601) - 800); },
      [&] { return Make(bits() & 1, 120 + bits() % 16, bits() & 0x7FF000); },
      [&] { return Make(bits() & 1, 127 + bits() % 3, bits()); },
      [&] { return Make(bits() & 1, 100 + bits() % 46, bits()); },
      [&] { return Bits(bits()); },
      [&] { return Make(bits() & 1, bits() % 255, bits()); },
      [&] { return special[bits() % special.size()]; },
  };
  TChecker check;
  for (const TFormula& f : Book()) {
    for (int n = 0; n < 12'000 && check.Failures() == 0; ++n) {
      for (const auto& kind : kinds) {
        TArgs args{};
        for (int i = 0; i < f.arity; ++i) args[i] = kind();
        check(f, args);
        for (int i = 1; i < f.arity; ++i)
          if (bits() % 2) args[i] = args[bits() % i] * (1 + static_cast<float>(bits() % 64) / 256);
        check(f, args);
      }
    }
  }
}

// Each formula on every combination of the special values for its first two operands, the
// others zero, one or special: zeros meet zeros of the other sign in every position.
TEST(Formulas, SpecialValuesAndSignedZeros) {
  const std::vector<float> special = Specials();
  TChecker check;
  for (const TFormula& f : Book())
    for (float a : special)
      for (float b : special)
        for (float rest : {0.0f, -0.0f, 1.0f, a}) {
          TArgs args{};
          args.fill(rest);
          args[0] = a;
          args[1] = b;
          check(f, args);
          std::swap(args[0], args[f.arity - 1]);
          check(f, args);
        }
}

// Values x + offset on and beside the ties around x: the product term of Push, Projection
// and Momentum, the difference of squares in Energy, the squares of Inertia, the offset of
// Along and Normal, the second step of Rebound, the partner of Cohesion, the halves of
// Midpoint, the float operations.
TEST(Formulas, OnAndBesideTies) {
  std::mt19937_64 random(20261224);
  TChecker check;
  for (int n = 0; n < 6000 && check.Failures() == 0; ++n) {
    const float x = AnyScale(random);
    const float unit = Unit(x);
    for (const float sign : {1.0f, -1.0f}) {
      for (const auto [p, k] : TieOffsets()) {
        const float pu = p * unit, sk = sign * k;  // both exact
        check("Push", {x, x - pu, sk});
        check("Push", {x, x + pu, -sk});
        check("Projection", {x, 1, pu, sk});
        check("Projection", {pu, sk, x, 1});
        check("Momentum", {x, pu, 0, 0, sk, 0, 0, 0, 0});
        check("Momentum", {x, 0, pu, -sk, 0, 0, 0, 0, 0});
        check("AddFloats", {x, pu * sk});
        check("Rebound", {x, pu * sk / 2});
        check("Normal", {x, -pu * sk, 1});
      }
      // (x + half a unit) x (1 + 2^-i) x (1 - 2^-i): below the tie by 2^-2i of x.
      for (int i = 13; i <= 23; ++i)
        check("Along", {x, -sign * unit / 2, 1 + std::ldexp(1.0f, -i), 1 - std::ldexp(1.0f, -i)});
      // 0.99 x + 0.01 (x + 50 units): x and half a unit, give or take the constants'
      // error; and the same at 150 and 250 units.
      for (const float units : {50.0f, 150.0f, 250.0f})
        check("Cohesion", {x, x + sign * units * unit});
      check("Midpoint", {x, x + sign * unit});
      check("Midpoint", {x, x + sign * 3 * unit});
      // e + vx^2 - cvx^2 with vx^2 - cvx^2 = (vx - cvx)(vx + cvx) = s^2 x 2^(i + 2): half a
      // unit of e exactly, then beside it by a tiny square.
      const int half = std::ilogb(unit) - 1;
      for (int i = 1; i <= 20; ++i) {
        if ((half - i - 2) % 2 != 0) continue;
        const float s = std::ldexp(1.0f, (half - i - 2) / 2);
        const float vx = s * (std::ldexp(1.0f, i) + 1), cvx = s * (std::ldexp(1.0f, i) - 1);
        if (s == 0 || !std::isfinite(vx)) continue;
        const float big = sign > 0 ? vx : cvx, small = sign > 0 ? cvx : vx;
        for (const float tiny : {0.0f, std::ldexp(s, -12), std::ldexp(s, -20)}) {
          check("Energy", {x, big, tiny, small, 0});
          check("Energy", {x, big, 0, small, tiny});
        }
      }
      // i + dx^2 + dy^2 = i + half a unit, then beside it.
      const int u = std::ilogb(unit);
      const bool even = (u - 1) % 2 == 0;
      const float dx = std::ldexp(1.0f, even ? (u - 1) / 2 : (u - 2) / 2), dy = even ? 0 : dx;
      for (const float cy : {0.0f, std::ldexp(dx, -12), std::ldexp(dx, -30)}) {
        check("Inertia", {x, dx, dy, 0, cy});
        check("Inertia", {-x, dx, dy, 0, cy});
      }
    }
  }
  // The case that showed an error bound without |x| (the double lands on the tie).
  check("Push", {272.000031f, 256, 0x1.ffffcp-21f});
  EXPECT_GT(check.Checked(), 1'000'000);
}

// Results in the subnormal range, on and beside the ties between subnormal floats (odd
// multiples of 2^-150), and at the edge of the normal range: a double carries a few more
// bits there than the binade of a normal float would give the result.
TEST(Formulas, ResultsAtTheSubnormalEdge) {
  std::mt19937_64 random(20261225);
  TChecker check;
  for (int n = 0; n < 20000 && check.Failures() == 0; ++n) {
    const float sign = random() & 1 ? 1.0f : -1.0f;
    // An odd multiple of 2^-150 below 2^-126 (a tie), as the product of two floats.
    const auto odd = static_cast<float>((random() % (1u << 24)) | 1u);
    const float a = sign * odd * 0x1p-75f, b = 0x1p-75f;
    const float x = sign * std::ldexp(odd, -149);  // a subnormal float, odd or even
    for (int k = 10; k <= 70; k += 4) {
      const float c = std::ldexp(1.0f, -75 - k / 2), d = std::ldexp(1.0f, -75 - (k - k / 2));
      for (const float side : {0.0f, 1.0f, -1.0f}) {
        // a b + c d, c d = 2^-150 x 2^-k on either side of the tie, or nothing.
        check("Projection", {a, b, side * c, d});
        check("Projection", {side * c, d, a, b});
        check("Momentum", {0, a, side * c, -d, b, 0, 0, 0, 0});
        check("Along", {odd, side * std::ldexp(1.0f, -k), sign * 0x1p-75f, 0x1p-75f});
      }
    }
    for (const auto [p, k] : TieOffsets()) {
      check("Push", {x, x - p * 0x1p-149f, sign * k});
      check("Projection", {x, 1, p * 0x1p-149f, sign * k});
    }
  }
  check("Projection", {0x1.000006p-64f, 0x1p-63f, -0x1p-93f, 0x1p-92f});
}

// Sums that cancel to a zero, or to a value so small that it rounds to a zero, of either
// sign: the sign of the rounded zero is the exact value's, which a double that lost the
// tiny term can get wrong (e + vx^2 - cvx^2 - cvy^2 with cvy^2 below the double's last
// place), and an interval reaching both zeros must not count as one float.
TEST(Formulas, CancellationToZerosOfEitherSign) {
  std::mt19937_64 random(20261226);
  TChecker check;
  for (int n = 0; n < 20000 && check.Failures() == 0; ++n) {
    const float v = Make(0, 60 + random() % 40, static_cast<std::uint32_t>(random()));
    const float tiny = std::ldexp(v, -30 - static_cast<int>(random() % 25));
    const float zero = random() & 1 ? 0.0f : -0.0f;
    check("Energy", {zero, v, 0, v, tiny});
    check("Energy", {zero, v, tiny, v, 0});
    check("Energy", {-tiny * tiny, v, 0, v, 0});
    check("Inertia", {-tiny * tiny * 2, v, tiny, v, 0});
    check("Momentum", {zero, v, 0, tiny, v, 0, 0, 0, 0});
    check("Momentum", {tiny * tiny, v, tiny, tiny, v, 0, 0, 0, 0});
    check("Projection", {v, v, -v, Up(v)});
    check("Projection", {v, v, -v, v});
    check("Cohesion", {zero, -zero});
    check("Cohesion", {tiny, -tiny * 99});
    check("Push", {v, v + Unit(v), 1});
    check("Push", {tiny, tiny * 2, 1});
    check("Clearance", {0.99f, 1});
    check("Clearance", {Up(0.99f), 1});
    check("Midpoint", {v, -v});
    check("Midpoint", {zero, -zero});
    check("Along", {zero, -zero, 1, 1});
    check("AddFloats", {zero, -zero});
    check("BalanceGrowth", {zero, zero, -zero});
    check("BalanceGrowths", {zero, zero, -zero});
    check("Favoured", {v, -v});
    check("Favoured", {zero, -zero});
  }
}

// Quotients near 0.99 and near the values of the field, their differences with the
// extended 0.99: the quotient rounded once in double, the constant of double another way.
TEST(Formulas, ClearanceBesideTheConstant) {
  std::mt19937_64 random(20261227);
  TChecker check;
  for (int n = 0; n < 100000 && check.Failures() == 0; ++n) {
    const float dist = Make(0, 100 + random() % 56, static_cast<std::uint32_t>(random()));
    float sumR = dist * 0.99f;
    for (int k = static_cast<int>(random() % 40); k > 0; --k) sumR = random() & 1 ? Up(sumR) : Down(sumR);
    check("Clearance", {sumR, dist});
    check("Clearance", {dist * (1 + static_cast<float>(random() % 64) / 16), dist});
  }
}

// Distances on and just beside the point between two floats, where the double value may
// land on the tie or a few units of its last place from it: sqrt(X^2 + d^2) is about
// X + d^2 / 2X, which for d^2 near X times the unit of X's last place lies half a unit
// above X; the floats d around that root step the distance across the tie a few tens of
// the double's units at a time (a few hundred land on it).
TEST(Formulas, DistancesBesideTies) {
  std::mt19937_64 random(20261223);
  TChecker check;
  for (int n = 0; n < 40'000 && check.Failures() == 0; ++n) {
    const float x = std::ldexp(1.0f + static_cast<float>(random() % (1u << 23)) * 0x1p-23f,
                               static_cast<int>(random() % 12));
    float d = std::sqrt(x * Unit(x));
    for (int k = 0; k < 4; ++k) d = Down(d);
    for (int k = 0; k < 8; ++k, d = Up(d)) {
      check("Distance", {x, d, 0, 0});
      check("Distance", {-d, x, 0, 0});
      // The square root of a square near a tie, and the same on the software type's
      // products of differences of floats.
      check("AngularSpeed", {x * x + d, 1});
    }
  }
}

// Pairs touching to the bit (3-4-5 triangles, whose sides are exact) and just beside it, at
// a scale: one operand a unit away, or a tiny operand that double loses from a difference or
// a sum of radii but extended keeps; also where double rounds the distance up and the reach
// down.
void CheckPairsTouchingOrNearly(TChecker& check, std::string_view name, float s, std::mt19937_64& random) {
  const float scale = s * static_cast<float>(1 + random() % 16);
  const float px = scale * 3, py = scale * 4, rp = scale * 2, rq = scale * 3;
  const int k = static_cast<int>(random() % 30) + 40;
  const float t = std::ldexp(scale, -k) * static_cast<float>(1 + random() % 7);
  check(name, {px, py, rp, 0, 0, rq});
  check(name, {Up(px), py, rp, 0, 0, rq});
  check(name, {px, Down(py), rp, 0, 0, rq});
  check(name, {px, py, rp, -t, 0, rq});
  check(name, {px, py, rp, t, 0, rq});
  check(name, {px, py, rp, 0, -t, rq});
  check(name, {px, py, rp, 0, 0, rq + t});
  check(name, {px, py, rp + t, -t, -t, rq});
  check(name, {px, py, rp, -t, -t, t});
  // Three tiny terms, each of which double may round either way, so that its two sides
  // come out a few units of their last place from where extended puts them, on either
  // side of each other.
  const auto tinyTerm = [&] {
    return std::ldexp(scale, -50 - static_cast<int>(random() % 8)) *
           (static_cast<float>(random() % 2001) / 1000 - 1);
  };
  check(name, {px, py, scale * 5, tinyTerm(), tinyTerm(), tinyTerm()});
  check(name, {-py, px, tinyTerm(), tinyTerm(), tinyTerm(), -scale * 5});
}

TEST(Formulas, OverlapsOfPairsTouchingOrNearly) {
  std::mt19937_64 random(20261228);
  TChecker check;
  for (int n = 0; n < 40000 && check.Failures() == 0; ++n)
    CheckPairsTouchingOrNearly(check, "Overlaps", std::ldexp(1.0f, static_cast<int>(random() % 40) - 20), random);
}

// A turn's tests in float over the whole range they take: sides whose squares are subnormal
// in float, reaches beside the smallest it decides (2^-100), the largest operands below 2^30;
// and operands beyond it, which the definition decides.
TEST(Formulas, OverlapsInFloatOverTheirRange) {
  std::mt19937_64 random(20261230);
  TChecker check;
  for (int n = 0; n < 80000 && check.Failures() == 0; ++n)
    CheckPairsTouchingOrNearly(check, "OverlapsOf", std::ldexp(1.0f, static_cast<int>(random() % 108) - 82), random);
  for (const float big : {Down(0x1p30f), 0x1p30f, Down(0x1p26f)})
    for (const float r : {1.0f, big}) {
      check("OverlapsOf", {big, -big, r, -big, big, r});
      check("OverlapsOf", {-big, big, r, big, -big, -r});
      check("OverlapsOf", {big, big, r, Down(big), big, r});
    }
  for (const float reach : {0x1p-50f, Down(0x1p-50f), Up(0x1p-50f), 0x1p-51f, 0x1p-49f})
    for (const float d : {0.0f, reach, Down(reach), Up(reach), reach / 2, reach * 2})
      for (const float zero : {0.0f, -0.0f}) {
        check("OverlapsOf", {d, zero, reach, 0, 0, zero});
        check("OverlapsOf", {zero, d, zero, 0, 0, reach});
      }
  EXPECT_EQ(check.Failures(), 0);
}

// Pairs of every kind of position, a few units of float's last place from touching and
// beyond the float form's margin: the sum of the radii is the distance scaled by 1 + g, for
// gaps g from 2^-26 to 2^-14 either way, where the float form's roundings of both sides (up
// to 9 units of float's last place between them) are largest against the gap, and at scales
// where float's subnormal roundings weigh against its smallest sides.
TEST(Formulas, OverlapsInFloatBesideTouching) {
  std::mt19937_64 random(20261231);
  TChecker check;
  for (int n = 0; n < 400000 && check.Failures() == 0; ++n) {
    // Every other pair so small that float's squares and sums are subnormal or nearly.
    const int lowest = n % 2 == 0 ? -40 : -85;
    const float scale = std::ldexp(1.0f, static_cast<int>(random() % (n % 2 == 0 ? 60 : 25)) + lowest);
    const auto coordinate = [&] { return static_cast<float>(random() % 800000) / 1000 * scale; };
    const float px = coordinate(), py = coordinate(), qx = coordinate(), qy = coordinate();
    const float rp = static_cast<float>(1 + random() % 16000) / 1000 * scale;
    const long double dx = static_cast<long double>(px) - qx, dy = static_cast<long double>(py) - qy;
    const long double gap = std::ldexp(static_cast<long double>(random() % 1024) / 1024 + 1,
                                       -15 - static_cast<int>(random() % 12)) * (random() % 2 ? 1 : -1);
    const float rq = static_cast<float>(std::sqrt(dx * dx + dy * dy) * (1 + gap) - rp);
    check("OverlapsOf", {px, py, rp, qx, qy, rq});
    check("OverlapsOf", {qx, qy, rq, px, py, rp});
  }
  EXPECT_EQ(check.Failures(), 0);
}

// Cells and windows at and beside the integers and halves where their results change.
TEST(Formulas, CellsAndWindowsBesideTheirSteps) {
  TChecker check;
  for (int k = -2400; k <= 2 * (1200 + 800); ++k) {
    float c = static_cast<float>(k) / 2;
    for (int i = 0; i < 3; ++i) c = Down(c);
    for (int i = 0; i < 7; ++i, c = Up(c)) {
      check("CellOf", {c});
      check("WindowStart", {c});
      check("WindowEnd", {c});
    }
  }
  for (float c : {0x1p-149f, -0x1p-149f, 0x1p-23f, -0x1p-24f, 0x1p30f, Down(0x1p30f),
                  -Down(0x1p30f), 0x1p33f})
    for (const char* name : {"CellOf", "WindowStart", "WindowEnd"}) check(name, {c});
  EXPECT_EQ(check.Failures(), 0);
}

// Bonding's growth at the edges of the magnitudes its double form takes, and beside ties of
// its result; the sum that favours a bond where it cancels.
TEST(Formulas, BondingAtTheEdgesOfItsRanges) {
  std::mt19937_64 random(20261229);
  TChecker check;
  const float edges[] = {0x1p-17f, Down(0x1p-17f), 0x1p10f, Down(0x1p10f), 0x1p-18f, 0x1p11f,
                         0x1p-40f, 1.0f, 0x1p-149f};
  for (int n = 0; n < 100000 && check.Failures() == 0; ++n) {
    auto pick = [&] {
      const float e = edges[random() % std::size(edges)];
      const float f = random() % 3 == 0 ? e : e * (1 + static_cast<float>(random() % 4096) / 4096);
      return random() & 1 ? -f : f;
    };
    const float b = pick(), p = pick(), h = pick();
    for (const char* growth : {"BalanceGrowth", "BalanceGrowths"}) {
      check(growth, {b, p, h});
      check(growth, {b, b + Unit(b) * 0.5f, h});
    }
    check("Favoured", {b, -Up(b)});
    check("Favoured", {b, -b});
  }
  // Sums of a unit of the smallest subnormal, and sums a double cannot hold.
  for (const float tiny : {0x1p-149f, -0x1p-149f})
    for (const float other : {0.0f, -0.0f, -2 * tiny, -tiny, 0x1p127f, -0x1p127f, 0x1p-126f})
      check("Favoured", {tiny, other});
}

// The world's motion and the drawing's box: walls exactly at the radius and a unit beside
// it, a radius too small to change the wall in one format or the other, ties of pixels;
// radii and walls at the ends of the range where a wall less a radius is exact in double.
TEST(Formulas, WallsReboundsAndBoxes) {
  TChecker check;
  auto walls = [&](const TArgs& args) {
    for (const char* form : {"WithinWalls", "KeptWithinWalls", "WithinWallsAfterAnother"})
      check(form, args);
  };
  // A radius that is not a number, also with the bits TWalls keeps for no radius yet.
  for (const float r : {Quiet(NAN), std::bit_cast<float>(0xFFFFFFFFu)})
    for (const float x : {0.0f, 1.5f, 400.0f})
      walls({x, x, r, 800.0f, 600.0f});
  for (int draw : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 1 << 24, -(1 << 24)})
    check("StartVelocity", {static_cast<float>(draw)});
  for (const float r : {6.0f, 12.0f, 16.0f, 0x1p-100f, 0x1p-50f, 0x1p-40f, 0.0f, -0.0f, 0x1p-5f,
                        Down(0x1p-5f), Up(0x1p-5f), Down(0x1p24f), 0x1p24f, -Down(0x1p24f),
                        -0x1p-5f}) {
    for (const float wall : {800.0f, 600.0f, 0x1p24f - 1, -0x1p24f, 0x1p24f, 0x1p30f, 0.0f}) {
      for (const float x : {r, wall - r, Up(r), Down(r), Up(wall - r), Down(wall - r), wall,
                            Down(wall), Up(wall), 0.0f, -0.0f}) {
        check("PastLowWall", {x, r});
        check("PastHighWall", {x, wall, r});
        // Each coordinate on and beside its walls, the other well inside or on them too.
        for (const float other : {x, r, wall - r, Up(wall - r), Down(r), wall / 2, Quiet(NAN)}) {
          walls({x, other, r, wall, wall});
          walls({other, x, r, wall, wall});
          walls({x, other, r, wall, 0x1p24f - 1});
          walls({other, x, r, 0x1p24f - 1, wall});
        }
        check("Rebound", {x, r});
        check("Rebound", {x, -r / 2});
        check("BoxStart", {x, r});
        check("BoxEnd", {x, r});
        check("BoxStart", {x + 0.5f, r});
        check("BoxEnd", {x - 0.5f, r});
      }
    }
  }
  EXPECT_EQ(check.Failures(), 0);
}

TEST(Formulas, TheConstantsAreTheExtendedValuesOfTheDecimals) {
  using namespace Formulas::Definition;
  EXPECT_EQ(NinetyNineHundredths<long double>, 0.99L);
  EXPECT_EQ(OneHundredth<long double>, 0.01L);
}

}  // namespace
