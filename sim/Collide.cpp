// Collisions: the cell index, the overlap test, the elastic response and the push apart.
#include <algorithm>
#include <bit>

#include "Arithmetic.h"
#include "uGrid.h"

namespace {

// Half-width of the window of cells searched around an atom; it must exceed the largest
// sum of two radii (32).
constexpr Ext SearchReach = 54;
constexpr Ext ClearanceOffset = ExtConstant(0.99L, 0xFD70A3D70A3D70A4, -64);

using std::sqrt;

bool InIndex(std::int32_t column, std::int32_t row) {
  return column >= 0 && column < CellColumns && row >= 0 && row < CellRows;
}

Ext Square(Ext v) { return v * v; }

// Strict: centres exactly the sum of the radii apart do not overlap. Nothing is rounded.
bool OverlapsExactly(float px, float py, float rp, const TAtom& q) {
  return Square(static_cast<Ext>(rp) + q.Radius()) >
         Square(static_cast<Ext>(px) - q.X) + Square(static_cast<Ext>(py) - q.Y);
}

// The same answer, mostly from double precision. Each side, a sum of two squares of
// differences of floats, is within 5e-16 of its true value in double and within 1e-18 in
// extended, so outside a margin of 1e-9 of the larger side both comparisons agree; only
// pairs that close to touching take the extended test. (NaN, after a fault, falls
// through to the extended test too.)
bool Overlaps(float px, float py, float rp, const TAtom& q) {
  constexpr double Margin = 1e-9;
  const double dx = static_cast<double>(px) - q.X;
  const double dy = static_cast<double>(py) - q.Y;
  const double reach = static_cast<double>(rp) + q.Radius();
  const double distance2 = dx * dx + dy * dy;
  const double reach2 = reach * reach;
  if (distance2 > reach2 * (1 + Margin)) return false;
  if (distance2 < reach2 * (1 - Margin)) return true;
  return OverlapsExactly(px, py, rp, q);
}

void PushApart(TAtom& atom, float midX, float midY, float factor) {
  atom.X = ToSingle(atom.X + (static_cast<Ext>(atom.X) - midX) * factor);
  atom.Y = ToSingle(atom.Y + (static_cast<Ext>(atom.Y) - midY) * factor);
}

// Equal masses: P and Q exchange the components of their velocities along the line of
// centres, keep those across it, and are set apart to just beyond touching.
// Returns false, touching nothing, for a pair whose centres coincide: it has no line of
// centres, and dividing by its distance would end the run.
bool Respond(TAtom& p, TAtom& q) {
  const float dist = ToSingle(
      sqrt(Square(static_cast<Ext>(p.X) - q.X) + Square(static_cast<Ext>(p.Y) - q.Y)));
  if (dist == 0) return false;

  const float midX = ToSingle((static_cast<Ext>(p.X) + q.X) / 2);
  const float midY = ToSingle((static_cast<Ext>(p.Y) + q.Y) / 2);
  const float sumR = ToSingle(static_cast<Ext>(p.Radius()) + q.Radius());

  const float dvx = ToSingle(static_cast<Ext>(p.VX) - q.VX);
  const float dvy = ToSingle(static_cast<Ext>(p.VY) - q.VY);

  const float nx = ToSingle((static_cast<Ext>(p.X) - q.X) / dist);
  const float ny = ToSingle((static_cast<Ext>(p.Y) - q.Y) / dist);
  const float sn = ToSingle(static_cast<Ext>(nx) * dvx + static_cast<Ext>(ny) * dvy);
  const float anx = ToSingle(static_cast<Ext>(sn) * nx);
  const float any = ToSingle(static_cast<Ext>(sn) * ny);

  const float tx = ToSingle((static_cast<Ext>(p.Y) - q.Y) / dist);
  const float ty = ToSingle(-(static_cast<Ext>(p.X) - q.X) / dist);
  const float st = ToSingle(static_cast<Ext>(tx) * dvx + static_cast<Ext>(ty) * dvy);
  const float atx = ToSingle(static_cast<Ext>(st) * tx);
  const float aty = ToSingle(static_cast<Ext>(st) * ty);

  p.VX = ToSingle(static_cast<Ext>(q.VX) + atx);
  p.VY = ToSingle(static_cast<Ext>(q.VY) + aty);
  q.VX = ToSingle(static_cast<Ext>(q.VX) + anx);
  q.VY = ToSingle(static_cast<Ext>(q.VY) + any);

  const float k = ToSingle(static_cast<Ext>(sumR) / dist - ClearanceOffset);
  PushApart(p, midX, midY, k);
  PushApart(q, midX, midY, k);
  return true;
}

}  // namespace

// The bits from first to last of a bitmap of Words words.
template <std::size_t Words>
struct TBitRange {
  unsigned firstWord, lastWord;
  std::array<std::uint64_t, Words> mask{};

  TBitRange(std::int32_t first, std::int32_t last)
      : firstWord(static_cast<unsigned>(first) / 64), lastWord(static_cast<unsigned>(last) / 64) {
    for (unsigned word = firstWord; word <= lastWord; ++word) mask[word] = ~std::uint64_t{0};
    mask[firstWord] &= ~std::uint64_t{0} << (static_cast<unsigned>(first) % 64);
    mask[lastWord] &= ~std::uint64_t{0} >> (63 - static_cast<unsigned>(last) % 64);
  }

  // Calls visit(i), i ascending, for every bit i of the range set in the bitmap.
  template <typename Visit>
  void ForEachSetBit(const std::array<std::uint64_t, Words>& bitmap, Visit&& visit) const {
    for (unsigned word = firstWord; word <= lastWord; ++word)
      for (std::uint64_t bits = bitmap[word] & mask[word]; bits != 0; bits &= bits - 1)
        visit(static_cast<std::int32_t>(word * 64 + std::countr_zero(bits)));
  }
};

void TGrid::Enter(TAtom& atom) {
  atom.CellX = RoundHalfEven(static_cast<Ext>(atom.X) / CellSize);
  atom.CellY = RoundHalfEven(static_cast<Ext>(atom.Y) / CellSize);
  if (!InIndex(atom.CellX, atom.CellY)) return;
  Cells[atom.CellX][atom.CellY] = &atom;
  occupiedRows_[atom.CellX][atom.CellY / 64] |= std::uint64_t{1} << (atom.CellY % 64);
  occupiedColumns_[atom.CellX / 64] |= std::uint64_t{1} << (atom.CellX % 64);
}

void TGrid::Collide() {
  // Every occupied cell is the recorded cell of the atom it holds, so clearing the
  // recorded cells empties the index without visiting the whole table.
  for (const TAtom& atom : Atoms) {
    if (!InIndex(atom.CellX, atom.CellY)) continue;
    Cells[atom.CellX][atom.CellY] = nullptr;
    occupiedRows_[atom.CellX][atom.CellY / 64] = 0;
    occupiedColumns_[atom.CellX / 64] = 0;
  }

  // Each atom enters the index only at the end of its own turn, so it finds only atoms
  // before it in the list, and each pair is handled once, from the later atom.
  for (TAtom& p : Atoms) {
    // The window and every overlap test of the turn use the turn-start position.
    const float px = p.X, py = p.Y;
    const float rp = p.Radius();
    const std::int32_t firstColumn =
        std::max(TruncateTowardZero((px - SearchReach) / CellSize), 0);
    const std::int32_t lastColumn =
        std::min(TruncateTowardZero((px + SearchReach) / CellSize + 1), CellColumns - 1);
    const std::int32_t firstRow = std::max(TruncateTowardZero((py - SearchReach) / CellSize), 0);
    const std::int32_t lastRow =
        std::min(TruncateTowardZero((py + SearchReach) / CellSize + 1), CellRows - 1);

    // Columns ascending, and within a column rows ascending, visiting occupied cells only.
    if (firstColumn <= lastColumn && firstRow <= lastRow) {
      const TBitRange<ColumnWords> columns(firstColumn, lastColumn);
      const TBitRange<RowWords> rows(firstRow, lastRow);
      columns.ForEachSetBit(occupiedColumns_, [&](std::int32_t j) {
        rows.ForEachSetBit(occupiedRows_[j], [&](std::int32_t k) {
          TAtom& q = *Cells[j][k];
          if (Overlaps(px, py, rp, q) && Respond(p, q)) p.React(q);
        });
      });
    }
    Enter(p);
  }
}
