// The world's cells and search windows: the book's formulas (exact/Formulas.h) for the
// world's cell size and search reach.
#pragma once

#include <cstdint>

#include "Formulas.h"
#include "uGrid.h"

// Half-width of the window of cells searched around an atom; it must exceed the largest
// sum of two radii (32).
inline constexpr int SearchReach = 54;

// RoundHalfEven(c / CellSize).
inline std::int32_t CellOf(float c) { return Formulas::CellOf<CellSize>(c); }
// TruncateTowardZero((c - SearchReach) / CellSize): the window's first column or row,
// before it is clipped to the index.
inline std::int32_t WindowStart(float c) { return Formulas::WindowStart<CellSize, SearchReach>(c); }
// TruncateTowardZero((c + SearchReach) / CellSize + 1): the window's last column or row,
// before it is clipped.
inline std::int32_t WindowEnd(float c) { return Formulas::WindowEnd<CellSize, SearchReach>(c); }
// The cells within `near` of c with a cell to spare, inside the window; false where the
// caller must keep to the window.
inline bool NearCells(float c, double near, std::int32_t& first, std::int32_t& last) {
  return Formulas::NearCells<CellSize, SearchReach>(c, near, first, last);
}
// Narrows a window's first to last cell to those within `reach` of c, with a cell to spare.
inline void ClipToReach(float c, double reach, std::int32_t& first, std::int32_t& last) {
  Formulas::ClipToReach<CellSize>(c, reach, first, last);
}
