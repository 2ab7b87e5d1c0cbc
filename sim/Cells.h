// The cell of a coordinate and the bounds of the window of cells searched around it. The
// world defines them in extended precision; for every coordinate an atom can have they
// are exact in double, which costs a few instructions instead of a library call.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Arithmetic.h"
#include "uGrid.h"

// Half-width of the window of cells searched around an atom; it must exceed the largest
// sum of two radii (32).
inline constexpr int SearchReach = 54;

namespace CellsDetail {

// Finite and below 2^30 in magnitude. For such a float c, c ± 54, their quarters and the
// quarter plus one need at most 53 bits when |c| >= 2^-23, so double holds them exactly as
// extended does; below 2^-23 they lie within 2^-20 of -13.5, 13.5 and 14.5, which no
// rounding of either format moves across an integer. Everything else (huge, infinite, not
// a number) takes the extended formula itself, faults and all.
inline bool Moderate(float c) {
#if TOLVESSA_NARROW_FLOAT_MATH
  // memcpy, not std::bit_cast, which Emscripten's standard library lacks.
  std::uint32_t bits;
  std::memcpy(&bits, &c, sizeof bits);
  return (bits & 0x7F800000u) < ((127u + 30u) << 23);
#else
  // Double math in a wider format would not round where the fast forms expect it to.
  static_cast<void>(c);
  return false;
#endif
}

}  // namespace CellsDetail

// RoundHalfEven(c / CellSize). A quarter of a float is exact in double; adding and taking
// away 1.5 * 2^52 rounds it to an integer, to nearest with ties to even.
inline std::int32_t CellOf(float c) {
  if (!CellsDetail::Moderate(c)) return RoundHalfEven(static_cast<Ext>(c) / CellSize);
  constexpr double Shift = 0x1.8p52;
  return static_cast<std::int32_t>((static_cast<double>(c) / CellSize + Shift) - Shift);
}

// TruncateTowardZero((c - SearchReach) / CellSize): the window's first column or row,
// before it is clipped to the index.
inline std::int32_t WindowStart(float c) {
  if (!CellsDetail::Moderate(c))
    return TruncateTowardZero((c - static_cast<Ext>(SearchReach)) / CellSize);
  return static_cast<std::int32_t>((static_cast<double>(c) - SearchReach) / CellSize);
}

// TruncateTowardZero((c + SearchReach) / CellSize + 1): the window's last column or row,
// before it is clipped.
inline std::int32_t WindowEnd(float c) {
  if (!CellsDetail::Moderate(c))
    return TruncateTowardZero((c + static_cast<Ext>(SearchReach)) / CellSize + 1);
  return static_cast<std::int32_t>((static_cast<double>(c) + SearchReach) / CellSize + 1);
}

// The cells whose centre lies within `near` of c, with a cell to spare on either side:
// first to last holds every j with |c - 4j| < near + 4, and lies within the window,
// WindowStart(c) to WindowEnd(c). From the cell trunc(c / 4), which differs from c / 4 by
// less than 1, R = trunc(near / 4) + 2 cells either way reach beyond near / 4 + 1; and for
// R <= 12 the window, 13.5 cells and more either side of c / 4, holds them (its bounds
// truncate too, toward zero, so either end may lose less than one cell: checked for every
// sign and fraction in the tests). Returns false for a coordinate that is not moderate or
// a reach of 44 or more (or not a number); the caller then keeps to the window.
inline bool NearCells(float c, double near, std::int32_t& first, std::int32_t& last) {
  if (!CellsDetail::Moderate(c) || !std::isless(near, 44.0) || !(near >= 0)) return false;
  const auto cell = static_cast<std::int32_t>(static_cast<double>(c) / CellSize);
  const auto cells = static_cast<std::int32_t>(near / CellSize) + 2;
  first = cell - cells;
  last = cell + cells;
  return true;
}
