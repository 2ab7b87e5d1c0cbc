// Molecules as rigid bodies: each turns about its centre with its mean velocity, relative
// kinetic energy and sense of angular momentum kept, and bonded atoms draw together.
#include "Arithmetic.h"
#include "uGrid.h"

namespace {

constexpr Ext OwnWeight = ExtConstant(0.99L, 0xFD70A3D70A3D70A4, -64);
constexpr Ext PartnerWeight = ExtConstant(0.01L, 0xA3D70A3D70A3D70A, -70);

using std::sqrt;

struct TMoleculeMotion {
  float cx, cy;    // centre
  float cvx, cvy;  // mean velocity
  float s, w;      // sense and angular speed of the rotation
};

// Each sum is rounded after every atom's contribution.
float Accumulate(float sum, Ext term) { return ToSingle(sum + term); }

// The first walk: marks the molecule and gives its mean position and velocity.
void MeasureMolecule(TAtom& first, TMoleculeMotion& m) {
  int n = 0;
  float sx = 0, sy = 0, svx = 0, svy = 0;
  TAtom* atom = &first;
  do {
    atom->Visited = true;
    ++n;
    sx = Accumulate(sx, atom->X);
    sy = Accumulate(sy, atom->Y);
    svx = Accumulate(svx, atom->VX);
    svy = Accumulate(svy, atom->VY);
    atom = atom->NextInMolecule;
  } while (atom != &first);
  m.cx = ToSingle(static_cast<Ext>(sx) / n);
  m.cy = ToSingle(static_cast<Ext>(sy) / n);
  m.cvx = ToSingle(static_cast<Ext>(svx) / n);
  m.cvy = ToSingle(static_cast<Ext>(svy) / n);
}

// The second walk: relative kinetic energy E, moment of inertia I, angular momentum L.
// Each update is one left-to-right evaluation of its whole right-hand side. Returns false
// when there is no rotation to give: E and I are sums of squares, but accumulated in float
// E can fall to zero or just below it, and I is zero when all atoms share one centre.
bool FindRotation(TAtom& first, TMoleculeMotion& m) {
  float e = 0, i = 0, l = 0;
  TAtom* atom = &first;
  do {
    const Ext vx = atom->VX, vy = atom->VY, dx = atom->X - static_cast<Ext>(m.cx),
              dy = atom->Y - static_cast<Ext>(m.cy);
    e = ToSingle(e + vx * vx + vy * vy - static_cast<Ext>(m.cvx) * m.cvx -
                 static_cast<Ext>(m.cvy) * m.cvy);
    i = ToSingle(i + dx * dx + dy * dy);
    l = ToSingle(l + dx * (vy - m.cvy) - dy * (vx - m.cvx));
    atom = atom->NextInMolecule;
  } while (atom != &first);
  if (!(e > 0) || !(i > 0)) return false;
  m.s = l >= 0 ? 1.0f : -1.0f;
  m.w = ToSingle(sqrt(static_cast<Ext>(e) / i));
  return true;
}

void Turn(TAtom& atom, const TMoleculeMotion& m) {
  const float alongX = ToSingle((atom.Y - static_cast<Ext>(m.cy)) * -m.s * m.w);
  const float alongY = ToSingle((atom.X - static_cast<Ext>(m.cx)) * m.s * m.w);
  atom.VX = ToSingle(static_cast<Ext>(m.cvx) + alongX);
  atom.VY = ToSingle(static_cast<Ext>(m.cvy) + alongY);
}

// Each bond draws the atom 1% of the way toward its partner as the partner stands now.
void DrawTowardPartners(TAtom& atom) {
  for (int j = 0; j < atom.Valence(); ++j) {
    const TAtom* partner = atom.Bonds[j];
    if (partner == nullptr) continue;
    atom.X = ToSingle(OwnWeight * atom.X + PartnerWeight * partner->X);
    atom.Y = ToSingle(OwnWeight * atom.Y + PartnerWeight * partner->Y);
  }
}

}  // namespace

void TGrid::RotateMolecules() {
  for (TAtom& atom : Atoms) atom.Visited = false;
  // Each molecule is taken up once, from its member first in the list.
  for (TAtom& first : Atoms) {
    if (first.Visited) continue;
    // A lone atom has nothing to turn about.
    if (first.NextInMolecule == &first) {
      first.Visited = true;
      continue;
    }
    TMoleculeMotion motion{};
    MeasureMolecule(first, motion);
    if (!FindRotation(first, motion)) continue;
    // The third walk ends with the first atom itself.
    TAtom* atom = &first;
    do {
      atom = atom->NextInMolecule;
      Turn(*atom, motion);
      DrawTowardPartners(*atom);
    } while (atom != &first);
  }
}
