// The formulas of collisions and molecule turns. Each is defined in extended precision,
// rounded to float once (Definition::...), and is evaluated first in double, which is
// several times as cheap on the x87 (no store and reload per rounding) and many times on
// the software type: where the double value shows which float the extended one rounds to,
// that float is taken, otherwise the extended formula decides.
//
// Why that is sound: a formula's value in double lies within a bound of its exact value
// (given with each formula, u = 2^-53 for each rounding of double), and its extended value
// within 2^-10 of that bound. The test allows 2^-50 (8u) of the magnitudes involved, more
// than twice every bound: when every value that close to the double value rounds to one
// finite float, the exact and the extended value round to that float too, for rounding to
// nearest is monotonic. Faults: the double formula is the extended one's expression tree,
// and for operands that are floats no operation of it can overflow, underflow or divide by
// zero in double where the extended one does not (every value lies within 2^±300 or is
// zero); an invalid operation or a value beyond float range fails the test, and the
// extended formula then raises its own faults.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Arithmetic.h"
#include "SoftExtended.h"

namespace Formulas {

// The extended definitions, for the chosen Ext and, in the tests, for both types.
namespace Definition {

// The extended values nearest to 0.99 and 0.01.
template <typename E>
inline constexpr E NinetyNineHundredths = Extended::FromParts<E>(false, 0xFD70A3D70A3D70A4, -64);
template <typename E>
inline constexpr E OneHundredth = Extended::FromParts<E>(false, 0xA3D70A3D70A3D70A, -70);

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
float Normal(float a, float b, float dist) { return Extended::ToSingle((static_cast<E>(a) - b) / dist); }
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
  return Extended::ToSingle(e + x * x + y * y - static_cast<E>(cvx) * cvx - static_cast<E>(cvy) * cvy);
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

}  // namespace Definition

namespace Detail {

#if defined(__GNUC__)
#define TOLVESSA_COLD [[gnu::noinline, gnu::cold]]
#else
#define TOLVESSA_COLD
#endif

// The extended formula, out of the way of the double one that nearly always decides.
template <auto Formula, typename... Args>
TOLVESSA_COLD float Extended(Args... args) { return Formula(args...); }

// Double math in a wider format would not round where the bounds expect it to.
inline constexpr bool DoubleMath = TOLVESSA_NARROW_FLOAT_MATH;

// 2^-50: eight roundings of double, of the magnitude given.
inline constexpr double Slack = 0x1p-50;

using Magnitude::BitsOf;

// The float every value within `error` of `value` rounds to, when they all round to one
// float; the caller has checked that |value| + error stays below 2^127, so that no
// conversion here overflows (and that neither is not a number).
inline bool OneFloat(double value, double error, float& result) {
  // The value's own float is the result; the test beside it decides whether it counts.
  result = static_cast<float>(value);
  const float low = static_cast<float>(value - error), high = static_cast<float>(value + error);
  return BitsOf(low) == BitsOf(high);
}

// OneFloat for an error of |value| x Slack, told from the bits of the double alone. Below
// a float's last place a double has 29 more bits; within the binade of the value, Slack
// x |value| is less than 8 units of the double's last place. When those 29 bits lie more
// than 8 units from half of the float's place, every value within the error lies on the
// same side of the one point between two floats that the binade holds near the value (a
// power of two crossed on the way is a float itself, and rounds to itself), and rounds to
// the value's own float. The binades of 2^-125 to 2^125 keep the float normal and finite.
// A zero is exact, for the error is relative; the rest (subnormal floats, the largest,
// infinities, not a number) is left to the extended formula. No floating-point operation
// but the conversion of the result, so nothing is raised.
inline bool OneFloatNear(double value, float& result) {
  if (!DoubleMath) return false;
  const std::uint64_t bits = BitsOf(value);
  const auto binade = static_cast<std::uint32_t>(bits >> 52) & 0x7FFu;
  const auto below = static_cast<std::uint32_t>(bits) & 0x1FFFFFFFu;
  if (binade - (1023u - 125u) > 250u || below - (0x10000000u - 8u) <= 16u) {
    if ((bits << 1) != 0) return false;
  }
  result = static_cast<float>(value);
  return true;
}

// OneFloat for an error of magnitude x Slack, where the magnitude bounds |value| (up to
// the roundings of double) and is infinite or not a number whenever the value is not
// finite: below 2^126 (Bounded) it keeps |value| below 2^127 and the error below 2^76.
inline bool Bounded(double magnitude) { return DoubleMath && std::isless(magnitude, 0x1p126); }
inline bool OneFloatWithin(double value, double magnitude, float& result) {
  return Bounded(magnitude) && OneFloat(value, magnitude * Slack, result);
}

// Finite and below 2^126 in magnitude.
inline bool Below126(float a) { return (BitsOf(a) & 0x7F800000u) < ((127u + 126u) << 23); }

}  // namespace Detail

// Each formula, with the bound of its double value's error (u = 2^-53).

// dx, dy within u, their squares within 3u, the sum within 4u, the root within 3u.
inline float Distance(float px, float py, float qx, float qy) {
  const double dx = static_cast<double>(px) - qx, dy = static_cast<double>(py) - qy;
  const double value = std::sqrt(dx * dx + dy * dy);
  float result;
  if (Detail::OneFloatNear(value, result)) return result;
  return Detail::Extended<Definition::Distance<Ext>>(px, py, qx, qy);
}

// No bound needed. Where the sum is exact in double it is in extended too, and so is its
// half: both round the same value. Where it is not, the larger operand is at least 2^-98
// and the half a normal float; halving is exact in both formats, and the sum of two floats
// (here of their halves) rounds innocuously in double as in extended (Figueroa): both give
// the float of the exact half. Below 2^126 nothing overflows.
inline float Midpoint(float a, float b) {
  if (Detail::DoubleMath && Detail::Below126(a) && Detail::Below126(b))
    return static_cast<float>((static_cast<double>(a) + b) * 0.5);
  return Detail::Extended<Definition::Midpoint<Ext>>(a, b);
}

// The difference within u, the quotient within 2u. A divisor of zero is the caller's to
// rule out (the extended formula then faults).
inline float Normal(float a, float b, float dist) {
  const double value = (static_cast<double>(a) - b) / dist;
  float result;
  if (Detail::OneFloatNear(value, result)) return result;
  return Detail::Extended<Definition::Normal<Ext>>(a, b, dist);
}

// Both products are exact in double: one rounding, within u of the value.
inline float Projection(float a, float b, float c, float d) {
  const double value = static_cast<double>(a) * b + static_cast<double>(c) * d;
  float result;
  if (Detail::OneFloatNear(value, result)) return result;
  return Detail::Extended<Definition::Projection<Ext>>(a, b, c, d);
}

// The quotient q within u|q|, 0.99 in double within 2^-54 of the extended constant, the
// difference within u(|q| + 1) more: within (|q| + 1) 2^-51.
inline float Clearance(float sumR, float dist) {
  const double quotient = static_cast<double>(sumR) / dist;
  const double value = quotient - 0.99;
  float result;
  if (Detail::OneFloatWithin(value, std::fabs(quotient) + 1, result)) return result;
  return Detail::Extended<Definition::Clearance<Ext>>(sumR, dist);
}

// The difference d within u|d|, the product within 2u|dk|, the sum within
// 2u|dk| + u(|x| + |dk|): within 3u(|x| + |dk|).
inline float Push(float x, float mid, float k) {
  const double offset = (static_cast<double>(x) - mid) * k;
  const double value = x + offset;
  float result;
  if (Detail::OneFloatWithin(value, std::fabs(x) + std::fabs(offset), result)) return result;
  return Detail::Extended<Definition::Push<Ext>>(x, mid, k);
}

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
  if (Detail::Bounded(magnitude)) {
    const double value = e + (own - centre);
    float result;
    if (Detail::OneFloat(value, magnitude * Detail::Slack, result)) return result;
  }
  return Detail::Extended<Definition::Energy<Ext>>(e, vx, vy, cvx, cvy);
}

// The offsets within u, their squares within 3u, two sums within u of the magnitudes' sum
// (the atom's terms first, as above: both are at least 0, so that the order cannot change
// which infinities meet), the sum of the squares shared by the value and the magnitude.
inline float Inertia(float i, float x, float y, float cx, float cy) {
  const double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  const double offsets = dx * dx + dy * dy;
  const double value = i + offsets;
  float result;
  if (Detail::OneFloatWithin(value, std::fabs(i) + offsets, result)) return result;
  return Detail::Extended<Definition::Inertia<Ext>>(i, x, y, cx, cy);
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
  if (Detail::Bounded(magnitude)) {
    const double value = l + (a - b);
    float result;
    if (Detail::OneFloat(value, magnitude * Detail::Slack, result)) return result;
  }
  return Detail::Extended<Definition::Momentum<Ext>>(l, x, y, vx, vy, cx, cy, cvx, cvy);
}

// The quotient within u, the root within 2u. A divisor of zero is the caller's to rule out.
inline float AngularSpeed(float e, float i) {
  const double value = std::sqrt(static_cast<double>(e) / i);
  float result;
  if (Detail::OneFloatNear(value, result)) return result;
  return Detail::Extended<Definition::AngularSpeed<Ext>>(e, i);
}

// The offset within u, the sign exact, the product within 2u.
inline float Along(float a, float c, float sign, float w) {
  const double value = (static_cast<double>(a) - c) * sign * w;
  float result;
  if (Detail::OneFloatNear(value, result)) return result;
  return Detail::Extended<Definition::Along<Ext>>(a, c, sign, w);
}

// Each weight in double within u of the extended one, each product within 2u, the sum
// within u more: within 3u(|own| + |partner|).
inline float Cohesion(float own, float partner) {
  const double value = 0.99 * own + 0.01 * partner;
  const double magnitude = std::fabs(static_cast<double>(own)) + std::fabs(partner);
  float result;
  if (Detail::OneFloatWithin(value, magnitude, result)) return result;
  return Detail::Extended<Definition::Cohesion<Ext>>(own, partner);
}

}  // namespace Formulas
