// Molecules as rigid bodies: each turns about its centre with its mean velocity, relative
// kinetic energy and sense of angular momentum kept, and bonded atoms draw together.
#include <algorithm>

#include "Arithmetic.h"
#include "Formulas.h"
#include "uGrid.h"

namespace {

struct TMoleculeMotion {
  float cx, cy;    // centre
  float cvx, cvy;  // mean velocity
  float s, w;      // sense and angular speed of the rotation
};

// Each sum is rounded after every atom's contribution.
float Accumulate(float sum, float term) { return AddFloats(sum, term); }

// The walks follow the ring through the links, by list position.

// The first walk: marks the molecule taken up and gives its mean position and velocity.
void MeasureMolecule(const TAtomList& atoms, std::uint8_t* takenUp, std::int32_t first,
                     TMoleculeMotion& m) {
  // Read once: the marks, bytes, could otherwise be the lists' own pointers.
  const std::int32_t* next = atoms.Links().Next.data();
  const TAtom* atom = &atoms.At(0);
  int n = 0;
  float sx = 0, sy = 0, svx = 0, svy = 0;
  std::int32_t position = first;
  do {
    takenUp[position] = 1;
    ++n;
    sx = Accumulate(sx, atom[position].X);
    sy = Accumulate(sy, atom[position].Y);
    svx = Accumulate(svx, atom[position].VX);
    svy = Accumulate(svy, atom[position].VY);
    position = next[position];
  } while (position != first);
  // The count is a float exactly: a world holds fewer than 2^24 atoms.
  static_assert(MaxAtoms < (std::int64_t{1} << 24));
  const auto count = static_cast<float>(n);
  m.cx = DivideFloats(sx, count);
  m.cy = DivideFloats(sy, count);
  m.cvx = DivideFloats(svx, count);
  m.cvy = DivideFloats(svy, count);
}

// The second walk: relative kinetic energy E, moment of inertia I, angular momentum L.
// Each update is one left-to-right evaluation of its whole right-hand side. Returns false
// when there is no rotation to give: E and I are sums of squares, but accumulated in float
// E can fall to zero or just below it, and I is zero when all atoms share one centre.
bool FindRotation(const TAtomList& atoms, std::int32_t first, TMoleculeMotion& m) {
  const TAtomLinks& links = atoms.Links();
  float e = 0, i = 0, l = 0;
  std::int32_t position = first;
  do {
    const TAtom& atom = atoms.At(position);
    // e + vx^2 + vy^2 - cvx^2 - cvy^2, i + (x - cx)^2 + (y - cy)^2 and
    // l + (x - cx)(vy - cvy) - (y - cy)(vx - cvx), each rounded once (exact/Formulas.h).
    const Formulas::FloatPair sums = Formulas::EnergyAndInertia(
        e, i, atom.VX, atom.VY, m.cvx, m.cvy, atom.X, atom.Y, m.cx, m.cy);
    e = sums.first;
    i = sums.second;
    l = Formulas::Momentum(l, atom.X, atom.Y, atom.VX, atom.VY, m.cx, m.cy, m.cvx, m.cvy);
    position = links.Next[position];
  } while (position != first);
  if (!(e > 0) || !(i > 0)) return false;
  m.s = l >= 0 ? 1.0f : -1.0f;
  // sqrt(e / i), rounded once.
  m.w = Formulas::AngularSpeed(e, i);
  return true;
}

void Turn(TAtom& atom, const TMoleculeMotion& m) {
  // (a - c) * sign * w, rounded once.
  const float alongX = Formulas::Along(atom.Y, m.cy, -m.s, m.w);
  const float alongY = Formulas::Along(atom.X, m.cx, m.s, m.w);
  atom.VX = AddFloats(m.cvx, alongX);
  atom.VY = AddFloats(m.cvy, alongY);
}

// Each bond draws the atom 1% of the way toward its partner as the partner stands now.
void DrawTowardPartners(TAtomList& atoms, std::int32_t position) {
  TAtom& atom = atoms.At(position);
  // A copy: the stores to the atom's position could otherwise be the slots' bytes, to be
  // read again after each.
  const TBondSlots slots = atoms.Links().Bonds[static_cast<std::size_t>(position)];
  for (int j = 0; j < slots.Valence(); ++j) {
    const std::int32_t held = slots.Partner(j);
    if (held == NoAtom) continue;
    const TAtom& partner = atoms.At(held);
    // 0.99 * own + 0.01 * partner, rounded once.
    Formulas::CohesionOfBoth(atom.X, atom.Y, partner.X, partner.Y);
  }
}

}  // namespace

void TGrid::RotateMolecules() {
  const std::int32_t* next = Atoms.Links().Next.data();
  std::uint8_t* takenUp = takenUp_.data();
  const auto count = static_cast<std::int32_t>(Atoms.Count());
  std::fill(takenUp_.begin(), takenUp_.end(), 0);
  // Each molecule is taken up once, from its member first in the list. The rings are
  // disjoint and a molecule's walks write only its own atoms, so the walks of a few
  // molecules are taken phase by phase: every molecule gets the same values as when each is
  // turned in full before the next, and the chains of rounded sums of one molecule overlap
  // those of the next instead of waiting for them.
  constexpr int Batch = 16;
  std::int32_t firsts[Batch];
  TMoleculeMotion motions[Batch];
  bool turning[Batch];
  std::int32_t first = 0;
  while (first < count) {
    int taken = 0;
    for (; first < count && taken < Batch; ++first) {
      // A lone atom has nothing to turn about; no later atom is of its molecule.
      if (takenUp[first] || next[first] == first) continue;
      firsts[taken] = first;
      motions[taken] = {};
      MeasureMolecule(Atoms, takenUp, first, motions[taken]);
      ++taken;
    }
    for (int m = 0; m < taken; ++m) turning[m] = FindRotation(Atoms, firsts[m], motions[m]);
    for (int m = 0; m < taken; ++m) {
      if (!turning[m]) continue;
      // The third walk ends with the first atom itself.
      std::int32_t position = firsts[m];
      do {
        position = next[position];
        Turn(Atoms.At(position), motions[m]);
        DrawTowardPartners(Atoms, position);
      } while (position != firsts[m]);
    }
  }
}
