// The book of formulas: every formula of the world, each defined once in extended precision
// and rounded once where its value is stored (Definition::...), and beside it, where it has
// one, the fast form the world runs, with the bound that admits it. The world calls each by
// name; tests/extended/test_formulas.cpp compares each with its definition on both extended
// types, on operands built on and beside its ties, at the subnormal edge and at signed zeros.
//
// Contents: the float operations; collisions (Overlaps, TOverlapsOf, Distance, Midpoint,
// Normal, Projection, Clearance, Push); molecule turns (Energy, Inertia, Momentum,
// AngularSpeed, Along, Cohesion); two formulas at once in the lanes of a vector
// (CohesionOfBoth, PushOfBoth, EnergyAndInertia); cells and windows (CellOf, WindowStart,
// WindowEnd, NearCells, ClipToReach); bonding (BalanceGrowth, TBalanceGrowths, Favoured,
// BondingCannotFault); the world's motion (StartVelocity, PastLowWall, PastHighWall,
// WithinWalls, TWalls, Rebound); drawing (BoxStart, BoxEnd).
//
// Why a fast form in double is sound. A formula's value in double lies within a bound of its
// exact value (given with each formula, u = 2^-53 for each rounding of double), and its
// extended value within 2^-10 of that bound. The test allows 2^-50 (8u) of the magnitudes
// involved, more than twice every bound: when every value that close to the double value
// rounds to one finite float, the exact and the extended value round to that float too, for
// rounding to nearest is monotonic. Faults: the double formula is the extended one's
// expression tree, and for operands that are floats no operation of it can overflow,
// underflow or divide by zero in double where the extended one does not (every value lies
// within 2^±300 or is zero); an invalid operation or a value beyond float range fails the
// test, and the extended formula then raises its own faults. Which values a fast form may
// take is said by the predicates of Platform.h (DoublePath::Below<126>, ...): none where
// double math runs wider than double.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Arithmetic.h"
#include "Platform.h"
#include "SoftExtended.h"

// The extended definitions, for the chosen Ext and, in the tests, for both types.
namespace Formulas::Definition {

// The extended values nearest to 0.99 and 0.01.
template <typename E>
inline constexpr E NinetyNineHundredths = Extended::FromParts<E>(false, 0xFD70A3D70A3D70A4, -64);
template <typename E>
inline constexpr E OneHundredth = Extended::FromParts<E>(false, 0xA3D70A3D70A3D70A, -70);

// One operation on two floats.
template <typename E>
float AddFloats(float a, float b) { return Extended::ToSingle(static_cast<E>(a) + b); }
template <typename E>
float SubtractFloats(float a, float b) { return Extended::ToSingle(static_cast<E>(a) - b); }
template <typename E>
float MultiplyFloats(float a, float b) { return Extended::ToSingle(static_cast<E>(a) * b); }
template <typename E>
float DivideFloats(float a, float b) { return Extended::ToSingle(static_cast<E>(a) / b); }

// (rp + rq)² > (px − qx)² + (py − qy)², strictly: centres exactly the sum of the radii apart
// do not overlap. Nothing is rounded.
template <typename E>
bool Overlaps(float px, float py, float rp, float qx, float qy, float rq) {
  const E reach = static_cast<E>(rp) + rq;
  const E dx = static_cast<E>(px) - qx, dy = static_cast<E>(py) - qy;
  return reach * reach > dx * dx + dy * dy;
}
// √((px − qx)² + (py − qy)²)
template <typename E>
float Distance(float px, float py, float qx, float qy) {
  using std::sqrt;
  const E dx = static_cast<E>(px) - qx, dy = static_cast<E>(py) - qy;
  return Extended::ToSingle(sqrt(dx * dx + dy * dy));
}
// (a + b) / 2
template <typename E>
float Midpoint(float a, float b) { return Extended::ToSingle((static_cast<E>(a) + b) / 2); }
// (a − b) / dist
template <typename E>
float Normal(float a, float b, float dist) {
  return Extended::ToSingle((static_cast<E>(a) - b) / dist);
}
// a × b + c × d
template <typename E>
float Projection(float a, float b, float c, float d) {
  return Extended::ToSingle(static_cast<E>(a) * b + static_cast<E>(c) * d);
}
// sumR / dist − 0.99
template <typename E>
float Clearance(float sumR, float dist) {
  return Extended::ToSingle(static_cast<E>(sumR) / dist - NinetyNineHundredths<E>);
}
// x + (x − mid) × k
template <typename E>
float Push(float x, float mid, float k) {
  return Extended::ToSingle(x + (static_cast<E>(x) - mid) * k);
}

// e + vx² + vy² − cvx² − cvy², left to right
template <typename E>
float Energy(float e, float vx, float vy, float cvx, float cvy) {
  const E x = vx, y = vy;
  return Extended::ToSingle(e + x * x + y * y - static_cast<E>(cvx) * cvx -
                            static_cast<E>(cvy) * cvy);
}
// i + (x − cx)² + (y − cy)²
template <typename E>
float Inertia(float i, float x, float y, float cx, float cy) {
  const E dx = x - static_cast<E>(cx), dy = y - static_cast<E>(cy);
  return Extended::ToSingle(i + dx * dx + dy * dy);
}
// l + (x − cx) × (vy − cvy) − (y − cy) × (vx − cvx)
template <typename E>
float Momentum(float l, float x, float y, float vx, float vy, float cx, float cy, float cvx,
               float cvy) {
  const E dx = x - static_cast<E>(cx), dy = y - static_cast<E>(cy);
  return Extended::ToSingle(l + dx * (static_cast<E>(vy) - cvy) - dy * (static_cast<E>(vx) - cvx));
}
// √(e / i)
template <typename E>
float AngularSpeed(float e, float i) {
  using std::sqrt;
  return Extended::ToSingle(sqrt(static_cast<E>(e) / i));
}
// (a − c) × sign × w
template <typename E>
float Along(float a, float c, float sign, float w) {
  return Extended::ToSingle((a - static_cast<E>(c)) * sign * w);
}
// 0.99 × own + 0.01 × partner
template <typename E>
float Cohesion(float own, float partner) {
  return Extended::ToSingle(NinetyNineHundredths<E> * own + OneHundredth<E> * partner);
}

// The cell of a coordinate: c / size, to nearest with ties to even.
template <typename E, int Size>
std::int32_t CellOf(float c) { return Extended::RoundHalfEven(static_cast<E>(c) / Size); }
// The window's first cell: (c − reach) / size, toward zero.
template <typename E, int Size, int Reach>
std::int32_t WindowStart(float c) {
  return Extended::TruncateTowardZero((c - static_cast<E>(Reach)) / Size);
}
// The window's last cell: (c + reach) / size + 1, toward zero.
template <typename E, int Size, int Reach>
std::int32_t WindowEnd(float c) {
  return Extended::TruncateTowardZero((c + static_cast<E>(Reach)) / Size + 1);
}

// |balance − partnerRedux + heldRedux| − |balance|
template <typename E>
float BalanceGrowth(float balance, float partnerRedux, float heldRedux) {
  using std::fabs;
  const E b = balance;
  return Extended::ToSingle(fabs(b - partnerRedux + heldRedux) - fabs(b));
}
// a + b > 0
template <typename E>
bool Favoured(float a, float b) { return static_cast<E>(a) + b > 0; }

// (draw − 3) / 3
template <typename E>
float StartVelocity(std::int32_t draw) { return Extended::ToSingle((static_cast<E>(draw) - 3) / 3); }
// x < r
template <typename E>
bool PastLowWall(float x, float r) { return x < static_cast<E>(r); }
// x > wall − r
template <typename E>
bool PastHighWall(float x, std::int32_t wall, float r) { return x > wall - static_cast<E>(r); }
// Past none of the four walls of a field of width by height: every test of PastLowWall and
// PastHighWall for both coordinates false. All four are made, as the motion makes them.
template <typename E>
bool WithinWalls(float x, float y, float r, std::int32_t width, std::int32_t height) {
  // Bitwise: each test's result is needed, so no compiler drops one (nor the fault it raises).
  const int past = static_cast<int>(PastLowWall<E>(x, r)) | PastHighWall<E>(x, width, r) |
                   PastLowWall<E>(y, r) | PastHighWall<E>(y, height, r);
  return past == 0;
}
// x + 2v
template <typename E>
float Rebound(float x, float v) { return Extended::ToSingle(static_cast<E>(x) + 2 * static_cast<E>(v)); }

// c − r and c + r, to nearest with ties to even.
template <typename E>
std::int32_t BoxStart(float c, float r) { return Extended::RoundHalfEven(c - static_cast<E>(r)); }
template <typename E>
std::int32_t BoxEnd(float c, float r) { return Extended::RoundHalfEven(c + static_cast<E>(r)); }

}  // namespace Formulas::Definition

namespace Formulas::Detail {

#if defined(__GNUC__)
#define TOLVESSA_COLD [[gnu::noinline, gnu::cold]]
#else
#define TOLVESSA_COLD
#endif

// The extended definition, out of the way of the fast form that nearly always decides.
template <auto Formula, typename... Args>
TOLVESSA_COLD auto ByDefinition(Args... args) { return Formula(args...); }

// 2^-50: eight roundings of double, of the magnitude given.
inline constexpr double Slack = 0x1p-50;

// Whether every value within `error` of `value` rounds to one float, and that float. The
// caller has checked that |value| + error stays below 2^127, so that no conversion here
// overflows (and that neither is not a number). Bits, not values, are compared: -0 and +0
// are two floats.
inline bool RoundsToOneFloat(double value, double error, float& result) {
  // The value's own float is the result; the test beside it decides whether it counts.
  result = static_cast<float>(value);
  const float low = static_cast<float>(value - error), high = static_cast<float>(value + error);
  return Magnitude::BitsOf(low) == Magnitude::BitsOf(high);
}

// RoundsToOneFloat for an error of |value| x Slack, told from the bits of the double alone.
// Below a float's last place a double has 29 more bits; within the binade of the value,
// Slack x |value| is less than 8 units of the double's last place. When those 29 bits lie
// more than 8 units from half of the float's place, every value within the error lies on
// the same side of the one point between two floats that the binade holds near the value (a
// power of two crossed on the way is a float itself, and rounds to itself), and rounds to
// the value's own float. That holds while the float's place is that of the binade, which
// the binades of 2^-125 to 2^125 keep (normal and finite); a zero is exact, for the error is
// relative; the rest (subnormal floats, the largest, infinities, not a number) is left to
// the extended formula. No floating-point operation but the conversion of the result, so
// nothing is raised.
inline bool RoundsToOneFloatRelative(double value, float& result) {
  if (!DoublePath::Exists) return false;
  // The 29 bits below the float's place lie within 8 of half of it: the distance taken
  // modulo 2^29, from the low word itself, which is one instruction less than masking first.
  const auto low = static_cast<std::uint32_t>(Magnitude::BitsOf(value));
  const bool nearTie = ((low - (0x10000000u - 8u)) & 0x1FFFFFFFu) <= 16u;
  if ((!Magnitude::Within<-125, 126>(value) || nearTie) && !Magnitude::Zero(value)) return false;
  result = static_cast<float>(value);
  return true;
}

// RoundsToOneFloat for an error of magnitude x Slack, where the magnitude bounds |value| (up
// to the roundings of double) and is infinite or not a number whenever the value is not
// finite: below 2^126 it keeps |value| below 2^127 and the error below 2^76. Every caller's
// magnitude is a sum of magnitudes, never negative, so the cheaper NonNegativeBelow admits
// what Below would.
inline bool RoundsToOneFloatOfMagnitude(double value, double magnitude, float& result) {
  return DoublePath::NonNegativeBelow<126>(magnitude) &&
         RoundsToOneFloat(value, magnitude * Slack, result);
}

}  // namespace Formulas::Detail

// ---------------------------------------------------------------------------------------
// The float operations, called by their plain names everywhere. Rounded to float once, the
// operation's extended value gives the bits of the float operation itself: a format of at
// least 2 x 24 + 2 significant bits rounds a sum, difference, product or quotient of two
// floats innocuously (Figueroa, 1995), so the float operation gives the same float, and the
// same faults (an overflow of one is an overflow of the other), at a fraction of the cost.
//
// Where the hardware keeps no fault flags (WebAssembly), the float operation's faults are
// told by its result: on floats, finite or infinite, these operations fault only where the
// result is not finite (an overflow gives an infinity, a division of a nonzero by zero
// another, an invalid operation not a number), and a finite result, which the extended
// value also rounds to, is one the definition gives without a fault (a finite value over an
// infinity is a zero in both). So a finite result is taken; any other is left to the
// definition, which raises the faults. Where float math runs in a wider format, these keep
// to the definition.
namespace Formulas::Detail {

template <auto Definition>
float FiniteOrByDefinition(float result, float a, float b) {
  if (Magnitude::Below<128>(result)) [[likely]] return result;
  return ByDefinition<Definition>(a, b);
}

}  // namespace Formulas::Detail

#if TOLVESSA_NARROW_FLOAT_MATH && TOLVESSA_HARDWARE_FLAGS
inline float AddFloats(float a, float b) { return a + b; }
inline float SubtractFloats(float a, float b) { return a - b; }
inline float MultiplyFloats(float a, float b) { return a * b; }
inline float DivideFloats(float a, float b) { return a / b; }
#elif TOLVESSA_NARROW_FLOAT_MATH
inline float AddFloats(float a, float b) {
  return Formulas::Detail::FiniteOrByDefinition<Formulas::Definition::AddFloats<Ext>>(a + b, a, b);
}
inline float SubtractFloats(float a, float b) {
  return Formulas::Detail::FiniteOrByDefinition<Formulas::Definition::SubtractFloats<Ext>>(a - b, a, b);
}
inline float MultiplyFloats(float a, float b) {
  return Formulas::Detail::FiniteOrByDefinition<Formulas::Definition::MultiplyFloats<Ext>>(a * b, a, b);
}
inline float DivideFloats(float a, float b) {
  return Formulas::Detail::FiniteOrByDefinition<Formulas::Definition::DivideFloats<Ext>>(a / b, a, b);
}
#else
inline float AddFloats(float a, float b) { return Formulas::Definition::AddFloats<Ext>(a, b); }
inline float SubtractFloats(float a, float b) {
  return Formulas::Definition::SubtractFloats<Ext>(a, b);
}
inline float MultiplyFloats(float a, float b) {
  return Formulas::Definition::MultiplyFloats<Ext>(a, b);
}
inline float DivideFloats(float a, float b) { return Formulas::Definition::DivideFloats<Ext>(a, b); }
#endif

namespace Formulas {

// A comparison's definition on the x87 is a few of the hardware's own instructions, which no
// fast form beats; on the software type the comparisons below are exact in float or double,
// no bound needed.
inline constexpr bool ExtIsSoftware = std::is_same_v<Ext, SoftExtended>;

// ---------------------------------------------------------------------------------------
// Collisions. Each formula with the bound of its double value's error (u = 2^-53).

// Each side, a sum of two squares of differences (or a square of a sum) of floats, lies
// within 5u of its value in double and within 2^-61 in extended, so outside a margin of 1e-9
// of the reach's side both comparisons agree; only pairs that close to touching take the
// definition. An infinite side compares as the definition's does, and not a number (after a
// fault) fails both tests, which raise invalid as the definition does.
inline bool Overlaps(float px, float py, float rp, float qx, float qy, float rq) {
  constexpr double Margin = 1e-9;
  if constexpr (DoublePath::Exists) {
    const double dx = static_cast<double>(px) - qx, dy = static_cast<double>(py) - qy;
    const double reach = static_cast<double>(rp) + rq;
    const double distance2 = dx * dx + dy * dy;
    const double reach2 = reach * reach;
    if (distance2 > reach2 * (1 + Margin)) return false;
    if (distance2 < reach2 * (1 - Margin)) return true;
  }
  return Detail::ByDefinition<Definition::Overlaps<Ext>>(px, py, rp, qx, qy, rq);
}

// Overlaps of one disc P with each of many, as a turn tests them: in float, two operations
// fewer and no conversions a test, where that decides, else by Overlaps. The caller keeps
// every operand below 2^30 in magnitude or not a number (OverlapsInFloatTakes), so that no
// float operation here overflows: the squares stay below 2^63. With u = 2^-24, each rounding
// of float within u, or within 2^-150 where it is subnormal: P and Q are apart when the
// distance's side D > R (1 + m) + 2^-100, which makes D at least 2^-100, and overlap when
// D < R (1 - m) with R >= 2^-100, for m = 2^-16 = 256u, which outweighs the 9u of the
// roundings of both sides and the 2^-48 R of the subnormal ones (below 2^-110, R's exact
// value lies below 2^-109 < D); the extended definition lies within 2^-58 of the exact
// sides. Not a number (after a fault) fails both tests, whose comparisons raise invalid as
// the definition's does, and the definition decides. Where float math runs wider, Overlaps
// decides every test.
inline bool OverlapsInFloatTakes(float v) {
  return Magnitude::Below<30>(v) || Magnitude::NotANumber(v);
}

class TOverlapsOf {
public:
  TOverlapsOf(float px, float py, float rp) : px_(px), py_(py), rp_(rp) {}
  // Whether Q lies apart from P for certain; false where the float test cannot tell.
  bool Apart(float qx, float qy, float rq) const {
    if constexpr (!TOLVESSA_NARROW_FLOAT_MATH) return false;
    const TSides sides = SidesOf(qx, qy, rq);
    return sides.Distance2 > sides.Reach2 * Wide + Tiny;
  }
  bool operator()(float qx, float qy, float rq) const {
    if constexpr (TOLVESSA_NARROW_FLOAT_MATH) {
      const TSides sides = SidesOf(qx, qy, rq);
      if (sides.Distance2 > sides.Reach2 * Wide + Tiny) return false;
      if (sides.Distance2 < sides.Reach2 * Narrow && sides.Reach2 >= Tiny) return true;
    }
    return Overlaps(px_, py_, rp_, qx, qy, rq);
  }

private:
  static constexpr float Wide = 1 + 0x1p-16f, Narrow = 1 - 0x1p-16f, Tiny = 0x1p-100f;
  struct TSides {
    float Distance2, Reach2;
  };
  TSides SidesOf(float qx, float qy, float rq) const {
    const float dx = px_ - qx, dy = py_ - qy, reach = rp_ + rq;
    return {dx * dx + dy * dy, reach * reach};
  }
  float px_, py_, rp_;
};

// dx, dy within u, their squares within 3u, the sum within 4u, the root within 3u.
inline float Distance(float px, float py, float qx, float qy) {
  const double dx = static_cast<double>(px) - qx, dy = static_cast<double>(py) - qy;
  const double value = std::sqrt(dx * dx + dy * dy);
  float result;
  if (Detail::RoundsToOneFloatRelative(value, result)) return result;
  return Detail::ByDefinition<Definition::Distance<Ext>>(px, py, qx, qy);
}

// No bound needed. Where the sum is exact in double it is in extended too, and so is its
// half: both round the same value. Where it is not, the larger operand is at least 2^-98
// and the half a normal float; halving is exact in both formats, and the sum of two floats
// (here of their halves) rounds innocuously in double as in extended (Figueroa): both give
// the float of the exact half. Below 2^126 nothing overflows.
inline float Midpoint(float a, float b) {
  if (DoublePath::Below<126>(a) && DoublePath::Below<126>(b))
    return static_cast<float>((static_cast<double>(a) + b) * 0.5);
  return Detail::ByDefinition<Definition::Midpoint<Ext>>(a, b);
}

// The difference within u, the quotient within 2u. A divisor of zero is the caller's to
// rule out (the extended formula then faults).
inline float Normal(float a, float b, float dist) {
  const double value = (static_cast<double>(a) - b) / dist;
  float result;
  if (Detail::RoundsToOneFloatRelative(value, result)) return result;
  return Detail::ByDefinition<Definition::Normal<Ext>>(a, b, dist);
}

// Both products are exact in double: one rounding, within u of the value.
inline float Projection(float a, float b, float c, float d) {
  const double value = static_cast<double>(a) * b + static_cast<double>(c) * d;
  float result;
  if (Detail::RoundsToOneFloatRelative(value, result)) return result;
  return Detail::ByDefinition<Definition::Projection<Ext>>(a, b, c, d);
}

// The quotient q within u|q|, 0.99 in double within 2^-54 of the extended constant, the
// difference within u(|q| + 1) more: within (|q| + 1) 2^-51.
inline float Clearance(float sumR, float dist) {
  const double quotient = static_cast<double>(sumR) / dist;
  const double value = quotient - 0.99;
  float result;
  if (Detail::RoundsToOneFloatOfMagnitude(value, std::fabs(quotient) + 1, result)) return result;
  return Detail::ByDefinition<Definition::Clearance<Ext>>(sumR, dist);
}

// The difference d within u|d|, the product within 2u|dk|, the sum within
// 2u|dk| + u(|x| + |dk|): within 3u(|x| + |dk|).
inline float Push(float x, float mid, float k) {
  const double offset = (static_cast<double>(x) - mid) * k;
  const double value = x + offset;
  float result;
  if (Detail::RoundsToOneFloatOfMagnitude(value, std::fabs(x) + std::fabs(offset), result))
    return result;
  return Detail::ByDefinition<Definition::Push<Ext>>(x, mid, k);
}

// ---------------------------------------------------------------------------------------
// Molecule turns.

// Squares of floats are exact in double; four roundings, each within u of the sum of the
// magnitudes M, in whatever order: the atom's terms are summed first, so that the running
// sum waits for one addition only, and the centre's apart, so that over a walk of one
// molecule they are summed once. That order is safe for finite operands, which raise no
// fault in either format; M, a sum of magnitudes that raises no fault itself, is finite
// only for those, and is looked at before the value is formed.
inline float Energy(float e, float vx, float vy, float cvx, float cvy) {
  const double x2 = static_cast<double>(vx) * vx, y2 = static_cast<double>(vy) * vy;
  const double cx2 = static_cast<double>(cvx) * cvx, cy2 = static_cast<double>(cvy) * cvy;
  const double own = x2 + y2, centre = cx2 + cy2;
  const double magnitude = (std::fabs(e) + own) + centre;
  if (DoublePath::NonNegativeBelow<126>(magnitude)) {
    const double value = e + (own - centre);
    float result;
    if (Detail::RoundsToOneFloat(value, magnitude * Detail::Slack, result)) return result;
  }
  return Detail::ByDefinition<Definition::Energy<Ext>>(e, vx, vy, cvx, cvy);
}

// The offsets within u, their squares within 3u, two sums within u of the magnitudes' sum
// (the atom's terms first, as above: both are at least 0, so that the order cannot change
// which infinities meet), the sum of the squares shared by the value and the magnitude.
inline float Inertia(float i, float x, float y, float cx, float cy) {
  const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  const double offsets = dx * dx + dy * dy;
  const double value = i + offsets;
  float result;
  if (Detail::RoundsToOneFloatOfMagnitude(value, std::fabs(i) + offsets, result)) return result;
  return Detail::ByDefinition<Definition::Inertia<Ext>>(i, x, y, cx, cy);
}

// Offsets and velocity differences within u, their products within 3u, two sums within u
// of the magnitudes' sum (the atom's terms first, as above). The offsets, differences and
// products are the extended formula's own, with its faults; the sum of their magnitudes,
// which raises none, is finite only where they all are, and is looked at before the terms
// are summed in another order.
inline float Momentum(float l, float x, float y, float vx, float vy, float cx, float cy,
                      float cvx, float cvy) {
  const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  const double a = dx * (static_cast<double>(vy) - cvy), b = dy * (static_cast<double>(vx) - cvx);
  const double magnitude = std::fabs(l) + std::fabs(a) + std::fabs(b);
  if (DoublePath::NonNegativeBelow<126>(magnitude)) {
    const double value = l + (a - b);
    float result;
    if (Detail::RoundsToOneFloat(value, magnitude * Detail::Slack, result)) return result;
  }
  return Detail::ByDefinition<Definition::Momentum<Ext>>(l, x, y, vx, vy, cx, cy, cvx, cvy);
}

// The quotient within u, the root within 2u. A divisor of zero is the caller's to rule out.
inline float AngularSpeed(float e, float i) {
  const double value = std::sqrt(static_cast<double>(e) / i);
  float result;
  if (Detail::RoundsToOneFloatRelative(value, result)) return result;
  return Detail::ByDefinition<Definition::AngularSpeed<Ext>>(e, i);
}

// The offset within u, the sign exact, the product within 2u.
inline float Along(float a, float c, float sign, float w) {
  const double value = (static_cast<double>(a) - c) * sign * w;
  float result;
  if (Detail::RoundsToOneFloatRelative(value, result)) return result;
  return Detail::ByDefinition<Definition::Along<Ext>>(a, c, sign, w);
}

// Each weight in double within u of the extended one, each product within 2u, the sum
// within u more: within 3u(|own| + |partner|).
inline float Cohesion(float own, float partner) {
  const double value = 0.99 * own + 0.01 * partner;
  const double magnitude = std::fabs(static_cast<double>(own)) + std::fabs(partner);
  float result;
  if (Detail::RoundsToOneFloatOfMagnitude(value, magnitude, result)) return result;
  return Detail::ByDefinition<Definition::Cohesion<Ext>>(own, partner);
}

// Two values of a formula, or of two formulas, at once.
struct FloatPair {
  float first, second;
};

// Two formulas at once. Where the compiler has vectors of two doubles (GCC and clang), two
// scalar fast forms of the same shape run in the two lanes of one register: each lane
// performs its scalar form's own operations in double, in the same order, so its value and
// its bound are that form's, and the lanes share the conversions of the rounding test. Both
// lanes are taken when both are decided; otherwise each formula takes its scalar form, which
// decides it as it always does. The magnitudes' range is tested before a value is formed
// from them, so that an infinite lane raises nothing here that the scalar forms, which then
// decide, would not.
#if defined(__GNUC__)
#define TOLVESSA_FORMULA_LANES 1
namespace Lanes {

using D2 = double __attribute__((vector_size(16)));
using F2 = float __attribute__((vector_size(8)));
using U2 = std::uint64_t __attribute__((vector_size(16)));

// Each float converted to double. From the initializer's conversions GCC loads two
// neighbouring floats as one pair and converts them at once (2 instructions, from 5);
// clang's code is shorter from the vector's conversion.
inline D2 Wide(float a, float b) {
#if defined(__clang__)
  return __builtin_convertvector((F2){a, b}, D2);
#else
  return (D2){a, b};
#endif
}
inline D2 Magnitude(D2 v) {
  constexpr std::uint64_t NoSign = 0x7FFFFFFFFFFFFFFFu;
  return reinterpret_cast<D2>(reinterpret_cast<U2>(v) & NoSign);
}

// Both lanes of a magnitude (never negative) NonNegativeBelow<126>.
inline bool BelowRange(D2 magnitude) {
  constexpr std::uint64_t Bound = static_cast<std::uint64_t>(1023 + 126) << 52;
  const U2 bits = reinterpret_cast<U2>(magnitude);
  return DoublePath::Exists && bits[0] < Bound && bits[1] < Bound;
}

// Every value within magnitude x Slack of each lane's value rounding to one float, as
// Detail::RoundsToOneFloat tells of one lane; the lanes' floats in result. The caller has
// tested the magnitudes' range (BelowRange), and forms the value only then, as the scalar
// forms do where they test first: no compiler may form it before the test.
inline bool RoundToOneFloat(D2 value, D2 magnitude, FloatPair& result) {
  const D2 error = magnitude * Detail::Slack;
  const F2 low = __builtin_convertvector(value - error, F2);
  const F2 high = __builtin_convertvector(value + error, F2);
  std::uint64_t lowBits, highBits;
  std::memcpy(&lowBits, &low, sizeof lowBits);
  std::memcpy(&highBits, &high, sizeof highBits);
  if (lowBits != highBits) return false;
  const F2 floats = __builtin_convertvector(value, F2);
  result = {floats[0], floats[1]};
  return true;
}

}  // namespace Lanes
#else
#define TOLVESSA_FORMULA_LANES 0
#endif

namespace Detail {
// Each formula on its own, out of the way of the lanes, whose conversions it would share.
TOLVESSA_COLD inline void CohesionApart(float& ownX, float& ownY, float partnerX, float partnerY) {
  ownX = Cohesion(ownX, partnerX);
  ownY = Cohesion(ownY, partnerY);
}
TOLVESSA_COLD inline FloatPair EnergyAndInertiaApart(float e, float i, float vx, float vy,
                                                     float cvx, float cvy, float x, float y,
                                                     float cx, float cy) {
  return {Energy(e, vx, vy, cvx, cvy), Inertia(i, x, y, cx, cy)};
}
TOLVESSA_COLD inline FloatPair PushApart(FloatPair x, FloatPair mid, float k) {
  return {Push(x.first, mid.first, k), Push(x.second, mid.second, k)};
}
}  // namespace Detail

// Both coordinates of an atom pushed from a midpoint at once: Push(x.first, mid.first, k) and
// Push(x.second, mid.second, k).
inline FloatPair PushOfBoth(FloatPair x, FloatPair mid, float k) {
#if TOLVESSA_FORMULA_LANES
  const Lanes::D2 own = Lanes::Wide(x.first, x.second);
  const Lanes::D2 offset = (own - Lanes::Wide(mid.first, mid.second)) * k;
  const Lanes::D2 magnitude = Lanes::Magnitude(own) + Lanes::Magnitude(offset);
  FloatPair pushed;
  if (Lanes::BelowRange(magnitude) && Lanes::RoundToOneFloat(own + offset, magnitude, pushed))
    [[likely]] return pushed;
#endif
  return Detail::PushApart(x, mid, k);
}

// Both coordinates of an atom drawn toward a partner at once: Cohesion(ownX, partnerX) and
// Cohesion(ownY, partnerY), in the lanes x and y.
inline void CohesionOfBoth(float& ownX, float& ownY, float partnerX, float partnerY) {
#if TOLVESSA_FORMULA_LANES
  const Lanes::D2 own = Lanes::Wide(ownX, ownY), partner = Lanes::Wide(partnerX, partnerY);
  const Lanes::D2 magnitude = Lanes::Magnitude(own) + Lanes::Magnitude(partner);
  FloatPair drawn;
  if (Lanes::BelowRange(magnitude) &&
      Lanes::RoundToOneFloat(0.99 * own + 0.01 * partner, magnitude, drawn)) [[likely]] {
    ownX = drawn.first;
    ownY = drawn.second;
    return;
  }
#endif
  Detail::CohesionApart(ownX, ownY, partnerX, partnerY);
}

// One atom's terms of a molecule's energy and inertia at once: Energy(e, vx, vy, cvx, cvy) in
// one lane and Inertia(i, x, y, cx, cy) in the other, returned in that order. Energy's
// squares are of vx - 0 and vy - 0, which are vx and vy to the bit; its value
// e + (own - centre) is Inertia's i + (offsets - 0) and its magnitude (|e| + own) + centre is
// Inertia's (|i| + offsets) + 0, each the scalar form's own value to the bit, for offsets and
// |i| + offsets are never -0.
inline FloatPair EnergyAndInertia(float e, float i, float vx, float vy, float cvx, float cvy,
                                  float x, float y, float cx, float cy) {
#if TOLVESSA_FORMULA_LANES
  const Lanes::D2 a = Lanes::Wide(vx, x) - (Lanes::D2){0, static_cast<double>(cx)};
  const Lanes::D2 b = Lanes::Wide(vy, y) - (Lanes::D2){0, static_cast<double>(cy)};
  const Lanes::D2 terms = a * a + b * b;  // own, offsets
  const Lanes::D2 centre = {static_cast<double>(cvx) * cvx + static_cast<double>(cvy) * cvy, 0};
  const Lanes::D2 sums = Lanes::Wide(e, i);
  const Lanes::D2 magnitude = (Lanes::Magnitude(sums) + terms) + centre;
  FloatPair both;
  if (Lanes::BelowRange(magnitude) &&
      Lanes::RoundToOneFloat(sums + (terms - centre), magnitude, both)) [[likely]]
    return both;
#endif
  return Detail::EnergyAndInertiaApart(e, i, vx, vy, cvx, cvy, x, y, cx, cy);
}

// ---------------------------------------------------------------------------------------
// Cells and windows, for the world's cell size and search reach. Exact in double, no bound
// needed: a quarter of a float is exact in double; for a float c below 2^30, c ± 54, their
// quarters and the quarter plus one need at most 53 bits when |c| >= 2^-23, so double holds
// them exactly as extended does; below 2^-23 they lie within 2^-20 of -13.5, 13.5 and 14.5,
// which no rounding of either format moves across an integer. Everything else (huge,
// infinite, not a number) takes the definition itself, faults and all.

template <int Size, int Reach>
inline constexpr bool ProvenCells = Size == 4 && Reach == 54;

// Adding and taking away 1.5 x 2^52 rounds a quarter to an integer, ties to even.
template <int Size>
std::int32_t CellOf(float c) {
  static_assert(Size == 4, "proven for cells of 4");
  if (!DoublePath::Below<30>(c)) return Detail::ByDefinition<Definition::CellOf<Ext, Size>>(c);
  constexpr double Shift = 0x1.8p52;
  return static_cast<std::int32_t>((static_cast<double>(c) / Size + Shift) - Shift);
}

// Before it is clipped to the index.
template <int Size, int Reach>
std::int32_t WindowStart(float c) {
  static_assert(ProvenCells<Size, Reach>, "proven for cells of 4 and a reach of 54");
  if (!DoublePath::Below<30>(c))
    return Detail::ByDefinition<Definition::WindowStart<Ext, Size, Reach>>(c);
  return static_cast<std::int32_t>((static_cast<double>(c) - Reach) / Size);
}
template <int Size, int Reach>
std::int32_t WindowEnd(float c) {
  static_assert(ProvenCells<Size, Reach>, "proven for cells of 4 and a reach of 54");
  if (!DoublePath::Below<30>(c))
    return Detail::ByDefinition<Definition::WindowEnd<Ext, Size, Reach>>(c);
  return static_cast<std::int32_t>((static_cast<double>(c) + Reach) / Size + 1);
}

// The cells whose centre lies within `near` of c, with a cell to spare on either side:
// first to last holds every j with |c - 4j| < near + 4, and lies within the window,
// WindowStart(c) to WindowEnd(c). From the cell trunc(c / 4), which differs from c / 4 by
// less than 1, R = trunc(near / 4) + 2 cells either way reach beyond near / 4 + 1; and for
// R <= 12 the window, 13.5 cells and more either side of c / 4, holds them (its bounds
// truncate too, toward zero, so either end may lose less than one cell: checked for every
// sign and fraction in the tests). Returns false for a coordinate the double path does not
// take or a reach of 44 or more, negative, -0 or not a number; the caller then keeps to the
// window.
template <int Size, int Reach>
bool NearCells(float c, double near, std::int32_t& first, std::int32_t& last) {
  static_assert(ProvenCells<Size, Reach>, "proven for cells of 4 and a reach of 54");
  if (!DoublePath::Below<30>(c) || !Magnitude::NonNegativeLess(near, 44.0)) return false;
  const auto cell = static_cast<std::int32_t>(static_cast<double>(c) / Size);
  const auto cells = static_cast<std::int32_t>(near / Size) + 2;
  first = cell - cells;
  last = cell + cells;
  return true;
}

// Narrows first to last (a window along one axis) to the cells within `reach` of c, with a
// cell to spare on either side: c ± reach in double lies within 2^-23 of its value, and
// truncating the quarter toward zero moves it by less than one cell, so one more cell either
// way keeps every cell within reach. Where c or the reach is 2^30 or more (or not a number)
// the window stays as it is.
template <int Size>
void ClipToReach(float c, double reach, std::int32_t& first, std::int32_t& last) {
  if (!DoublePath::Below<30>(c) || !Magnitude::Below<30>(reach)) return;
  first = std::max(first, static_cast<std::int32_t>((c - reach) / Size) - 1);
  last = std::min(last, static_cast<std::int32_t>((c + reach) / Size) + 1);
}

// ---------------------------------------------------------------------------------------
// Bonding.

// BalanceGrowth of one balance and one partner's Redux value for each Redux value held in
// turn, as a full atom weighs its slots. On the x87 the definition itself, a few of the
// hardware's instructions, which the range checks of the double form outweigh. On the
// software type, where all three are zero or of a magnitude from 2^-17 up to 2^10, every
// value of the formula is a multiple of 2^-40 below 2^12 in magnitude, which double holds
// exactly, as extended does: the same float, no fault. The two fixed operands' ranges are
// looked at once and their difference formed once; out of range, each value is the
// definition's, faults and all.
class TBalanceGrowths {
public:
  TBalanceGrowths(float balance, float partnerRedux)
      : balance_(balance), partnerRedux_(partnerRedux),
        inRange_(ExtIsSoftware && DoublePath::ZeroOrWithin<-17, 10>(balance) &&
                 DoublePath::ZeroOrWithin<-17, 10>(partnerRedux)) {
    if (!inRange_) return;
    shifted_ = static_cast<double>(balance) - partnerRedux;
    magnitude_ = std::fabs(static_cast<double>(balance));
  }
  float operator()(float heldRedux) const {
    if constexpr (!ExtIsSoftware)
      return Definition::BalanceGrowth<Ext>(balance_, partnerRedux_, heldRedux);
    if (inRange_ && DoublePath::ZeroOrWithin<-17, 10>(heldRedux))
      return static_cast<float>(std::fabs(shifted_ + heldRedux) - magnitude_);
    return Detail::ByDefinition<Definition::BalanceGrowth<Ext>>(balance_, partnerRedux_, heldRedux);
  }

private:
  float balance_, partnerRedux_;
  bool inRange_;
  double shifted_ = 0, magnitude_ = 0;
};

// One weighing alone.
inline float BalanceGrowth(float balance, float partnerRedux, float heldRedux) {
  return TBalanceGrowths(balance, partnerRedux)(heldRedux);
}

// The sum of two floats in double has the exact sum's sign, or is zero where that is (a
// nonzero one is at least 2^-149 in magnitude, which no rounding of double takes to zero),
// as the extended sum does. Not a number (an operand, or infinities of both signs) is left to
// the definition, whose comparison raises invalid.
inline bool Favoured(float a, float b) {
  if constexpr (!ExtIsSoftware) return Definition::Favoured<Ext>(a, b);
  const double sum = static_cast<double>(a) + b;
  if (!Magnitude::NotANumber(sum)) return sum > 0;
  return Detail::ByDefinition<Definition::Favoured<Ext>>(a, b);
}

// Whether a Redux value keeps every formula of a bonding attempt finite, so that an attempt
// over such values raises no fault: below 2^100, a balance (a valence of at most five times
// one value, less at most five others) stays below 2^104, a growth below 2^105, the sum of
// two growths below 2^106. (Not a number is not such a value.)
inline bool BondingCannotFault(float redux) { return Magnitude::Below<100>(redux); }

// ---------------------------------------------------------------------------------------
// The world's motion.

inline float StartVelocity(std::int32_t draw) { return Definition::StartVelocity<Ext>(draw); }
// The walls' tests, four for every atom in every step: comparisons, which on the x87 stay
// the definition's (ExtIsSoftware above). Not a number is left to the definition: its
// ordered comparison is invalid, which without the hardware's flags only the definition
// raises.

// Two floats compare in float as their extended values do.
inline bool PastLowWall(float x, float r) {
  if constexpr (!ExtIsSoftware) return Definition::PastLowWall<Ext>(x, r);
  if (!Magnitude::NotANumber(x) && !Magnitude::NotANumber(r)) return x < r;
  return Detail::ByDefinition<Definition::PastLowWall<Ext>>(x, r);
}
// A wall within ±2^24 less a radius of zero or a multiple of 2^-28 below 2^24 in magnitude
// is a multiple of 2^-28 below 2^25: 53 bits, which double holds exactly, as extended does,
// and a float compares with it exactly in both.
inline bool PastHighWall(float x, std::int32_t wall, float r) {
  if constexpr (!ExtIsSoftware) return Definition::PastHighWall<Ext>(x, wall, r);
  constexpr std::uint32_t Span = std::uint32_t{1} << 24;
  const bool exact = static_cast<std::uint32_t>(wall) + Span < 2 * Span &&
                     DoublePath::ZeroOrWithin<-5, 24>(r);
  if (exact && !Magnitude::NotANumber(x))
    return x > static_cast<double>(wall) - static_cast<double>(r);
  return Detail::ByDefinition<Definition::PastHighWall<Ext>>(x, wall, r);
}
// The four walls at once, in double, for an atom that lies inside them all, as nearly every
// atom does at every step. A float compares with the radius exactly in double as in
// extended, and walls within ±2^24 less a radius of zero or a multiple of 2^-28 below 2^24
// are exact in double (PastHighWall): where all four tests say inside, the definition does.
// Any other outcome is the definition's, which then also tells the walls passed apart. A
// coordinate that is not a number fails the first test it meets and is left to the
// definition, which raises invalid (as the double comparison may already have done).
//
// TWalls takes the atoms of a world in turn, with the same walls and, atom after atom,
// mostly the same radius: the walls' range is looked at once, and the last radius found in
// range is kept (by its bits), with each high wall less it as the largest float not above
// that exact difference: a float lies at or below the one exactly where it lies at or below
// the other. So an atom of that radius takes only four comparisons of floats. Before any
// radius is kept the kept bounds fail every comparison (infinite), so a radius with the bits
// kept for none (a not a number) is the definition's too.
class TWalls {
public:
  TWalls(std::int32_t width, std::int32_t height)
      : width_(width), height_(height),
        exactWalls_(static_cast<std::uint32_t>(width) + Span < 2 * Span &&
                    static_cast<std::uint32_t>(height) + Span < 2 * Span) {}
  // Inlined: clang would otherwise call it for every atom.
  [[gnu::always_inline]] bool Within(float x, float y, float r) {
    const bool kept = Magnitude::BitsOf(r) == radiusBits_ || Keep(r);
    if (kept && x >= radius_ && y >= radius_ && x <= highX_ && y <= highY_) return true;
    return Detail::ByDefinition<Definition::WithinWalls<Ext>>(x, y, r, width_, height_);
  }

private:
  static constexpr std::uint32_t Span = std::uint32_t{1} << 24;
  // Keeps r where it is in range; false, keeping the last, where it is not.
  bool Keep(float r) {
    if (!exactWalls_ || !DoublePath::ZeroOrWithin<-5, 24>(r)) return false;
    radiusBits_ = Magnitude::BitsOf(r);
    radius_ = r;
    highX_ = FloatAtOrBelow(width_ - static_cast<double>(r));
    highY_ = FloatAtOrBelow(height_ - static_cast<double>(r));
    return true;
  }
  // A wall less a radius in range lies within 2^25 and is a multiple of 2^-28: a float at
  // or next below it exists, and neither conversion nor step raises a fault.
  static float FloatAtOrBelow(double v) {
    const float near = static_cast<float>(v);
    return near > v ? std::nextafter(near, -std::numeric_limits<float>::infinity()) : near;
  }
  std::int32_t width_, height_;
  bool exactWalls_;
  std::uint32_t radiusBits_ = 0xFFFFFFFFu;
  float radius_ = std::numeric_limits<float>::infinity();
  float highX_ = -std::numeric_limits<float>::infinity();
  float highY_ = -std::numeric_limits<float>::infinity();
};

// One atom alone.
inline bool WithinWalls(float x, float y, float r, std::int32_t width, std::int32_t height) {
  return TWalls(width, height).Within(x, y, r);
}
inline float Rebound(float x, float v) { return Definition::Rebound<Ext>(x, v); }

// ---------------------------------------------------------------------------------------
// Drawing: the box of a disc, in pixels.

inline std::int32_t BoxStart(float c, float r) { return Definition::BoxStart<Ext>(c, r); }
inline std::int32_t BoxEnd(float c, float r) { return Definition::BoxEnd<Ext>(c, r); }

}  // namespace Formulas
