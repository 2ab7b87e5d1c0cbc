// Collisions: the cell index, the overlap test, the elastic response and the push apart.
#include "Arithmetic.h"
#include "uGrid.h"

namespace {

// Half-width of the window of cells searched around an atom; it must exceed the largest
// sum of two radii (32).
constexpr Ext SearchReach = 54;
constexpr Ext ClearanceOffset = 0.99L;

bool InIndex(std::int32_t column, std::int32_t row) {
  return column >= 0 && column < CellColumns && row >= 0 && row < CellRows;
}

Ext Square(Ext v) { return v * v; }

// Strict: centres exactly the sum of the radii apart do not overlap. Nothing is rounded.
bool Overlaps(float px, float py, float rp, const TAtom& q) {
  return Square(static_cast<Ext>(rp) + q.Radius()) >
         Square(static_cast<Ext>(px) - q.X) + Square(static_cast<Ext>(py) - q.Y);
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
      std::sqrt(Square(static_cast<Ext>(p.X) - q.X) + Square(static_cast<Ext>(p.Y) - q.Y)));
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

void TGrid::Collide() {
  // Every occupied cell is the recorded cell of the atom it holds, so clearing the
  // recorded cells empties the index without visiting the whole table.
  for (const TAtom& atom : atomStore_)
    if (InIndex(atom.CellX, atom.CellY)) Cells[atom.CellX][atom.CellY] = nullptr;

  // Each atom enters the index only at the end of its own turn, so it finds only atoms
  // before it in the list, and each pair is handled once, from the later atom.
  for (TAtom& p : atomStore_) {
    // The window and every overlap test of the turn use the turn-start position.
    const float px = p.X, py = p.Y;
    const float rp = p.Radius();
    const std::int32_t firstColumn = TruncateTowardZero((px - SearchReach) / CellSize);
    const std::int32_t lastColumn = TruncateTowardZero((px + SearchReach) / CellSize + 1);
    const std::int32_t firstRow = TruncateTowardZero((py - SearchReach) / CellSize);
    const std::int32_t lastRow = TruncateTowardZero((py + SearchReach) / CellSize + 1);

    for (std::int32_t j = std::max(firstColumn, 0); j <= std::min(lastColumn, CellColumns - 1);
         ++j) {
      for (std::int32_t k = std::max(firstRow, 0); k <= std::min(lastRow, CellRows - 1); ++k) {
        TAtom* q = Cells[j][k];
        if (q == nullptr || !Overlaps(px, py, rp, *q)) continue;
        if (Respond(p, *q)) p.React(*q);
      }
    }

    p.CellX = RoundHalfEven(static_cast<Ext>(p.X) / CellSize);
    p.CellY = RoundHalfEven(static_cast<Ext>(p.Y) / CellSize);
    if (InIndex(p.CellX, p.CellY)) Cells[p.CellX][p.CellY] = &p;
  }
}
