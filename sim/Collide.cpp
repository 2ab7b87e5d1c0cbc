// Collisions: the cell index, the overlap test, the elastic response and the push apart.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Arithmetic.h"
#include "Cells.h"
#include "DeferredRings.h"
#include "Formulas.h"
#include "Prefetch.h"
#include "uGrid.h"

namespace {

constexpr std::size_t CopiedDiscsFrom = 512;
// How many listed candidates ahead of its collision a candidate's atom is asked for.
constexpr std::size_t ListedPrefetchAhead = 2;

// For the lambdas of the hot loop, which GCC would otherwise call rather than inline.
#if defined(__GNUC__)
#define TOLVESSA_INLINED_LAMBDA __attribute__((always_inline))
#else
#define TOLVESSA_INLINED_LAMBDA
#endif

// The pointer, as a value the compiler cannot see through: it then keeps the pointer in a
// register instead of rebuilding each address from the table's base, an addition and a
// multiplication fewer for each of a turn's overlap tests.
template <typename T>
T* InRegister(T* pointer) {
#if defined(__GNUC__)
  __asm__("" : "+r"(pointer));
#endif
  return pointer;
}

bool InIndex(std::int32_t column, std::int32_t row) {
  return column >= 0 && column < CellColumns && row >= 0 && row < CellRows;
}

void PushApart(TAtom& atom, float midX, float midY, float factor) {
  // x + (x - mid) * factor, rounded once.
  const Formulas::FloatPair pushed = Formulas::PushOfBoth({atom.X, atom.Y}, {midX, midY}, factor);
  atom.X = pushed.first;
  atom.Y = pushed.second;
}

// Equal masses: P and Q exchange the components of their velocities along the line of
// centres, keep those across it, and are set apart to just beyond touching.
// Returns false, touching nothing, for a pair whose centres coincide: it has no line of
// centres, and dividing by its distance would end the run.
bool Respond(TAtom& p, TAtom& q) {
  // Each value below is its one formula in extended precision, rounded once to float here
  // (exact/Formulas.h): sqrt((px - qx)^2 + (py - qy)^2), (a + b) / 2, (a - b) / dist,
  // a * b + c * d and sumR / dist - 0.99.
  const float dist = Formulas::Distance(p.X, p.Y, q.X, q.Y);
  if (dist == 0) return false;

  const float midX = Formulas::Midpoint(p.X, q.X);
  const float midY = Formulas::Midpoint(p.Y, q.Y);
  const float sumR = AddFloats(p.Radius(), q.Radius());

  const float dvx = SubtractFloats(p.VX, q.VX);
  const float dvy = SubtractFloats(p.VY, q.VY);

  const float nx = Formulas::Normal(p.X, q.X, dist);
  const float ny = Formulas::Normal(p.Y, q.Y, dist);
  const float sn = Formulas::Projection(nx, dvx, ny, dvy);
  const float anx = MultiplyFloats(sn, nx);
  const float any = MultiplyFloats(sn, ny);

  // The tangent (py - qy, -(px - qx)) / dist is the normal turned: its components are ny
  // and -nx to the bit, for negation is exact and rounds symmetrically.
  const float tx = ny;
  const float ty = -nx;
  const float st = Formulas::Projection(tx, dvx, ty, dvy);
  const float atx = MultiplyFloats(st, tx);
  const float aty = MultiplyFloats(st, ty);

  p.VX = AddFloats(q.VX, atx);
  p.VY = AddFloats(q.VY, aty);
  q.VX = AddFloats(q.VX, anx);
  q.VY = AddFloats(q.VY, any);

  const float k = Formulas::Clearance(sumR, dist);
  PushApart(p, midX, midY, k);
  PushApart(q, midX, midY, k);
  return true;
}

}  // namespace

namespace {

// The 64 bits of a bitmap from bit 8 * byte on, bit i of them bit i % 8 of byte i / 8.
inline std::uint64_t BitsFrom(const std::uint8_t* bitmap, std::size_t byte) {
  std::uint64_t bits;
  std::memcpy(&bits, bitmap + byte, sizeof bits);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  bits = __builtin_bswap64(bits);
#endif
  return bits;
}

// Bits first to last (at most 57 of them) of a bitmap, as a mask on the bits read from
// the byte of the first: span.Byte is that byte and span.Mask the bits within its read.
struct TBitSpan {
  std::size_t Byte;
  std::uint64_t Mask;
};
inline TBitSpan SpanOf(std::int32_t first, std::int32_t last) {
  const auto shift = static_cast<unsigned>(first) % 8;
  const auto width = static_cast<unsigned>(last - first) + 1;
  return {static_cast<unsigned>(first) / 8, ((std::uint64_t{1} << width) - 1) << shift};
}

// Calls visit(base + i), i ascending, for every bit i set in bits.
template <typename Visit>
void ForEachBit(std::uint64_t bits, std::int32_t base, Visit&& visit) {
  for (; bits != 0; bits &= bits - 1) visit(base + std::countr_zero(bits));
}

// Calls visit(i), i ascending, for every bit i of the span set in the bitmap.
template <typename Visit>
void ForEachSetBit(const std::uint8_t* bitmap, TBitSpan span, Visit&& visit) {
  ForEachBit(BitsFrom(bitmap, span.Byte) & span.Mask, static_cast<std::int32_t>(span.Byte * 8),
             visit);
}

// Columns first to last and rows first to last of the index, both ends included.
struct TCellRange {
  std::int32_t FirstColumn, LastColumn, FirstRow, LastRow;
};

// The cells a turn from (px, py) searches, before they are clipped to the index: those
// whose disc can overlap P's lie closer to P than `near` (NearCells, with a cell to spare);
// where that cannot be told cheaply, the whole window, cut down to `near` where the
// coordinates are moderate.
TCellRange SearchWindow(float px, float py, double near) {
  std::int32_t firstColumn, lastColumn, firstRow, lastRow;
  if (!NearCells(px, near, firstColumn, lastColumn) || !NearCells(py, near, firstRow, lastRow)) {
    firstColumn = WindowStart(px);
    lastColumn = WindowEnd(px);
    firstRow = WindowStart(py);
    lastRow = WindowEnd(py);
    // With a cell to spare on either side (truncation, rounding).
    const double reach = near + CellSize;
    ClipToReach(px, reach, firstColumn, lastColumn);
    ClipToReach(py, reach, firstRow, lastRow);
  }
  return {firstColumn, lastColumn, firstRow, lastRow};
}

TCellRange ClippedToIndex(TCellRange cells) {
  cells.FirstColumn = std::max(cells.FirstColumn, 0);
  cells.LastColumn = std::min(cells.LastColumn, CellColumns - 1);
  cells.FirstRow = std::max(cells.FirstRow, 0);
  cells.LastRow = std::min(cells.LastRow, CellRows - 1);
  return cells;
}

// Calls visit(column, rows) for every occupied column of the range, ascending, with the
// range's rows as a span of that column's bitmap.
template <typename Visit>
void ForEachOccupiedColumn(const std::uint8_t* occupiedColumns, TCellRange cells, Visit&& visit) {
  if (cells.FirstColumn > cells.LastColumn || cells.FirstRow > cells.LastRow) return;
  const TBitSpan rows = SpanOf(cells.FirstRow, cells.LastRow);
  ForEachSetBit(occupiedColumns, SpanOf(cells.FirstColumn, cells.LastColumn), [&](std::int32_t j) TOLVESSA_INLINED_LAMBDA {
    visit(j, rows);
  });
}

// Calls visit(column, row) for every occupied cell of the range: columns ascending, and
// within a column rows ascending.
template <typename Rows, typename Visit>
void ForEachOccupiedCell(const std::uint8_t* occupiedColumns, const Rows& occupiedRows,
                         TCellRange cells, Visit&& visit) {
  ForEachOccupiedColumn(occupiedColumns, cells, [&](std::int32_t j, TBitSpan rows) TOLVESSA_INLINED_LAMBDA {
    ForEachSetBit(occupiedRows[j].data(), rows, [&](std::int32_t k) TOLVESSA_INLINED_LAMBDA { visit(j, k); });
  });
}

void Widen(double& bound, double value) {
  if (std::isgreater(value, bound)) bound = value;
}

}  // namespace

// One step's collisions, as a pipeline of phases.
void TGrid::Collide() {
  // The rings that bonds change in this call are built at its end (DeferredRings.h).
  const TRegroupingSpan span(*rings_);
  EmptyIndex();
  // Copies of the discs pay where candidates are many and the atoms spread over more
  // memory than the copies of a window's columns; in a small world the atoms are a few
  // cache lines, and the copies' table only adds stores to memory far apart.
  const bool copiedDiscs = Atoms.Count() > CopiedDiscsFrom;
  // Each atom enters the index only at the end of its own turn, so it finds only atoms
  // before it in the list, and each pair is handled once, from the later atom.
  TReach reach;
  for (TAtom& p : Atoms) TakeTurn(p, reach, copiedDiscs);
}

// Every occupied cell is the recorded cell of the atom it holds, so clearing the recorded
// cells empties the index without visiting the whole table.
// The phases are inlined into Collide: as calls they cost a step at 45 atoms 3% more
// instructions (the turn's state reloaded around every call).
[[gnu::always_inline]] inline void TGrid::EmptyIndex() {
  for (const TAtom& atom : Atoms) {
    if (!InIndex(atom.CellX, atom.CellY)) continue;
    const auto column = static_cast<unsigned>(atom.CellX), row = static_cast<unsigned>(atom.CellY);
    Cells[column][row] = nullptr;
    occupiedRows_[column][row / 8] = 0;
    occupiedColumns_[column / 8] = 0;
  }
}

// P's turn: every atom entered so far whose disc overlaps P's collides with it and may bond,
// then P enters the index where its pushes left it.
[[gnu::always_inline]] inline void TGrid::TakeTurn(TAtom& p, TReach& reach, bool copiedDiscs) {
  // The window and every overlap test of the turn use the turn-start position.
  const float px = p.X, py = p.Y;
  const float rp = p.Radius();
  // The cells whose disc can overlap P's lie closer to P than the window's edge: a disc
  // overlaps only within |Rp| + |Rq| of P's centre, and lies within the drift of its cell's
  // centre (2 when it enters, for a cell rounds a quarter of each coordinate to the
  // nearest integer; more once a push has moved it). The cells beyond do nothing, and are
  // not visited. Without a cell to spare: SearchWindow keeps one. An infinite drift or
  // radius (after a fault) keeps the whole window.
  const double near = std::fabs(static_cast<double>(rp)) + reach.LargestRadius + reach.Drift;
  const TCellRange cells = ClippedToIndex(SearchWindow(px, py, near));

  // The tests first, without a call or a branch on their outcome, so that the turn's values
  // stay in registers and the outcome, apart for about eleven candidates in twelve at a
  // dense start and hard to foretell, costs no misprediction: every candidate's cell is
  // written to a list, whose end moves on past it unless it is apart. Then the listed ones
  // collide, in the order of the search: every test reads P's turn-start disc, and a
  // collision moves P and its own Q only. (One place for the collision: with two, GCC no
  // longer inlines Respond.) A cell is column x 256 + row; a window holds at most 57
  // columns of at most 57 rows (SpanOf).
  std::array<std::uint16_t, 57 * 57> listed;
  std::size_t listedCount = 0;
  const auto list = [&](std::int32_t j, std::int32_t k, bool apart) TOLVESSA_INLINED_LAMBDA {
    listed[listedCount] =
        static_cast<std::uint16_t>((static_cast<std::uint32_t>(j) << 8) + static_cast<std::uint32_t>(k));
    listedCount += !apart;
  };
  // Among the copies the float form tells most candidates apart, and decides the listed ones
  // in full; every disc in the index lies within the drift of its cell's centre, which lies
  // within 4 x 201 of the origin, and its radius is one entered before: below 2^30 when the
  // drift is below 2^29 and the largest radius below 2^30, or not a number. Elsewhere, and
  // for the atoms themselves in a small world, the double form decides as it tests.
  const Formulas::TOverlapsOf overlaps(px, py, rp);
  const bool inFloat = copiedDiscs && Formulas::OverlapsInFloatTakes(px) &&
                       Formulas::OverlapsInFloatTakes(py) && Formulas::OverlapsInFloatTakes(rp) &&
                       std::isless(reach.Drift, 0x1p29) && std::isless(reach.LargestRadius, 0x1p30);
  if (!copiedDiscs) {
    ForEachOccupiedCell(occupiedColumns_.data(), occupiedRows_, cells, [&](std::int32_t j, std::int32_t k) TOLVESSA_INLINED_LAMBDA {
      const TAtom& q = *Cells[j][k];
      list(j, k, !Formulas::Overlaps(px, py, rp, q.X, q.Y, q.Radius()));
    });
  } else {
    const auto searchCopies = [&](const auto& apart) TOLVESSA_INLINED_LAMBDA {
      ForEachOccupiedColumn(occupiedColumns_.data(), cells, [&](std::int32_t j, TBitSpan rows) TOLVESSA_INLINED_LAMBDA {
        const auto first = static_cast<std::int32_t>(rows.Byte * 8);
        const TDisc* run = InRegister(discs_[j].data() + first);
        for (std::uint64_t bits = BitsFrom(occupiedRows_[j].data(), rows.Byte) & rows.Mask; bits != 0; bits &= bits - 1) {
          const auto i = static_cast<std::int32_t>(std::countr_zero(bits));
          list(j, first + i, apart(run[i].X, run[i].Y, run[i].Radius));
        }
      });
    };
    if (inFloat)
      searchCopies([&](float qx, float qy, float rq) TOLVESSA_INLINED_LAMBDA { return overlaps.Apart(qx, qy, rq); });
    else
      searchCopies([](float, float, float) TOLVESSA_INLINED_LAMBDA { return false; });
  }
  // A listed Q's atom, slots and Redux value lie anywhere in the atom lists, far beyond the
  // caches in a big world, and each collision waits for them: asked for a few candidates
  // ahead, their lines arrive while the collisions before run.
  const TAtomLinks& links = Atoms.Links();
  const auto prefetchListed = [&](std::size_t n) TOLVESSA_INLINED_LAMBDA {
    if (n >= listedCount) return;
    const TAtom& q = *Cells[listed[n] >> 8][listed[n] & 0xFF];
    const auto position = static_cast<std::size_t>(Atoms.PositionOf(q));
    // An atom may straddle two lines.
    Prefetch(&q.X);
    Prefetch(&q.VY);
    Prefetch(&links.Bonds[position]);
    Prefetch(&links.Redux[position]);
  };
  if (copiedDiscs)
    for (std::size_t n = 0; n < ListedPrefetchAhead; ++n) prefetchListed(n);
  for (std::size_t n = 0; n < listedCount; ++n) {
    if (copiedDiscs) prefetchListed(n + ListedPrefetchAhead);
    const std::int32_t j = listed[n] >> 8, k = listed[n] & 0xFF;
    if (copiedDiscs) {
      const TDisc& d = discs_[j][k];
      const bool overlap =
          inFloat ? overlaps(d.X, d.Y, d.Radius) : Formulas::Overlaps(px, py, rp, d.X, d.Y, d.Radius);
      if (!overlap) continue;
    }
    TAtom& q = *Cells[j][k];
    if (!Respond(p, q)) continue;
    // The push moved Q, which stays in this cell.
    if (copiedDiscs) discs_[j][k] = {q.X, q.Y, q.Radius()};
    Widen(reach.Drift, std::fabs(static_cast<double>(q.X) - CellSize * j));
    Widen(reach.Drift, std::fabs(static_cast<double>(q.Y) - CellSize * k));
    p.React(q);
  }

  Enter(p, copiedDiscs);
  Widen(reach.LargestRadius, std::fabs(static_cast<double>(rp)));
}

[[gnu::always_inline]] inline void TGrid::Enter(TAtom& atom, bool copiedDiscs) {
  atom.CellX = CellOf(atom.X);
  atom.CellY = CellOf(atom.Y);
  Register(atom, copiedDiscs);
}

[[gnu::always_inline]] inline void TGrid::Register(TAtom& atom, bool copiedDiscs) {
  if (!InIndex(atom.CellX, atom.CellY)) return;
  const auto column = static_cast<unsigned>(atom.CellX), row = static_cast<unsigned>(atom.CellY);
  Cells[column][row] = &atom;
  occupiedRows_[column][row / 8] |= static_cast<std::uint8_t>(1u << (row % 8));
  occupiedColumns_[column / 8] |= static_cast<std::uint8_t>(1u << (column % 8));
  if (copiedDiscs) discs_[column][row] = {atom.X, atom.Y, atom.Radius()};
}

// Each atom in list order, as the turns enter them: a later atom takes a cell from an earlier
// one, and a disc copy holds the atom where it now stands, as the pushes left it.
void TGrid::RestoreIndex() {
  const bool copiedDiscs = Atoms.Count() > CopiedDiscsFrom;
  for (TAtom& atom : Atoms) Register(atom, copiedDiscs);
}
