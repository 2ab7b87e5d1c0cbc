// Molecules turning as rigid bodies, and bonded atoms drawn together.
#include "FloatFault.h"
#include "SimWorld.h"
#include "StateDigest.h"

namespace {

using RotationTest = SimTest;

// A at (0, 0), first in the list, bonded to B at (10, 0). B is handled first: it moves 1% of
// the way to A, to 9.9; then A moves 1% of the way to B where B now stands: 0.099, not 0.1.
TEST_F(RotationTest, PairTurnsRigidlyAndIsDrawnTogether) {
  struct Case {
    const char* what;
    bool loneAtomBetween;  // A and B at list positions 0 and 2, a lone atom at 1
    float avx, avy, bvx, bvy;
    float eavx, eavy, ebvx, ebvy;
  };
  const Case cases[] = {
      {"rotating: already rigid, velocities kept", false, 0, 1, 0, -1, 0, 1, 0, -1},
      {"separating: L = 0 turns it with s = +1", false, -1, 0, 1, 0, 0, -1, 0, 1},
      {"apart in the list: taken up once", true, 0, 1, 0, -1, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({c.loneAtomBetween ? 3 : 2, 0, 0, 0});
    const std::size_t b = c.loneAtomBetween ? 2 : 1;
    TAtom& atomA = w.Place(0, 0, 0, c.avx, c.avy);
    TAtom& atomB = w.Place(b, 10, 0, c.bvx, c.bvy);
    TAtom* lone = c.loneAtomBetween ? &w.Place(1, 400, 300, Thirds(1), 0) : nullptr;
    w.React({{static_cast<int>(b), 0}});

    w.Grid().RotateMolecules();
    EXPECT_EQ(atomB.VX, c.ebvx);
    EXPECT_EQ(atomB.VY, c.ebvy);
    EXPECT_EQ(atomA.VX, c.eavx);
    EXPECT_EQ(atomA.VY, c.eavy);
    EXPECT_EQ(Bits(atomB.X), Bits(9.9f));
    EXPECT_EQ(Bits(atomA.X), Bits(0.099f));
    EXPECT_EQ(atomA.Y, 0);
    EXPECT_EQ(atomB.Y, 0);
    if (lone) {
      EXPECT_EQ(lone->X, 400);
      EXPECT_EQ(lone->Y, 300);
      EXPECT_EQ(lone->VX, Thirds(1));
      EXPECT_EQ(lone->VY, 0);
    }
    // The next call takes the molecule up again.
    w.Grid().RotateMolecules();
    EXPECT_LT(atomB.X, 9.9f);
  }
}

// Every slot pulls, each from where the last left the atom: a double bond draws twice.
TEST_F(RotationTest, DoubleBondDrawsTwice) {
  w.Build({0, 1, 0, 1});
  TAtom& c = w.Place(0, 0, 0, 0, 1);
  TAtom& o = w.Place(1, 20, 0, 0, -1);
  w.React({{1, 0}, {1, 0}});
  w.Grid().RotateMolecules();
  // The O first: 20 -> 19.8 -> 19.602; then the C toward it: 0 -> 0.19602 -> 0.39008.
  EXPECT_NEAR(o.X, 19.602, 1e-5);
  EXPECT_NEAR(c.X, 0.3900798, 1e-6);
}

// A chain of C atoms with no rotation to give: neither turned nor drawn together, and no
// fault from dividing by I or taking the root of a negative E.
TEST_F(RotationTest, MoleculeWithoutARotationIsLeftUnchanged) {
  struct Atom { float x, y, vx, vy; };
  struct Case { const char* what; std::vector<Atom> atoms; };
  // Three atoms at VY = 0.85f (0x1.b33334p-1): the float sum 2.55000019 gives a mean of
  // 0.850000083 (0x1.b33336p-1), above every atom's own speed, so E sums three negative
  // terms to -3.04e-7. Were E above zero, the chain would turn and the test would see it.
  const float v = 0.85f;
  const Case cases[] = {
      {"E = 0: two atoms, one velocity", {{100, 100, 1, 0.5f}, {110, 100, 1, 0.5f}}},
      {"E < 0: three atoms, one velocity",
       {{100, 100, 0, v}, {120, 100, 0, v}, {140, 110, 0, v}}},
      {"I = 0: one centre", {{100, 100, 1, 0}, {100, 100, -1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.atoms.size());
    w.Build({0, n, 0, 0});
    for (int i = 0; i < n; ++i) {
      const Atom& a = c.atoms[i];
      w.Place(i, a.x, a.y, a.vx, a.vy);
      if (i > 0) w.React({{i, i - 1}});
    }
    ASSERT_EQ(w.Ring(0).size(), c.atoms.size());

    ClearFloatFaults();
    w.Grid().RotateMolecules();
    EXPECT_NO_THROW(RaiseFloatFaults());
    for (int i = 0; i < n; ++i) {
      const Atom& a = c.atoms[i];
      EXPECT_EQ(w[i].X, a.x);
      EXPECT_EQ(w[i].Y, a.y);
      EXPECT_EQ(w[i].VX, a.vx);
      EXPECT_EQ(w[i].VY, a.vy);
    }
  }

  // Nothing to turn in a world of lone atoms.
  TGrid& fresh = w.Build(DefaultCounts);
  const std::uint64_t before = StateDigest(fresh);
  fresh.RotateMolecules();
  EXPECT_EQ(StateDigest(fresh), before);
}

struct Motion {
  double mvx = 0, mvy = 0, energy = 0;
};

// Mean velocity and twice the relative kinetic energy of the ring from `first`, in double.
Motion MotionOf(const TAtom& first) {
  Motion m;
  int n = 0;
  const TAtom* atom = &first;
  do {
    m.mvx += atom->VX;
    m.mvy += atom->VY;
    ++n;
    atom = atom->NextInMolecule();
  } while (atom != &first);
  m.mvx /= n;
  m.mvy /= n;
  do {
    m.energy += (atom->VX - m.mvx) * (atom->VX - m.mvx) + (atom->VY - m.mvy) * (atom->VY - m.mvy);
    atom = atom->NextInMolecule();
  } while (atom != &first);
  return m;
}

TEST_F(RotationTest, TurningKeepsMeanVelocityAndRelativeEnergy) {
  TGrid& grid = w.Build(DefaultCounts);
  for (int step = 0; step < 2000; ++step) grid.Step();

  std::vector<const TAtom*> molecules;
  std::vector<Motion> before;
  std::vector<bool> seen(grid.Atoms.Count(), false);
  for (const TAtom& first : grid.Atoms) {
    if (seen[grid.IndexOf(first)] || first.NextInMolecule() == &first) continue;
    const TAtom* atom = &first;
    do {
      seen[grid.IndexOf(*atom)] = true;
      atom = atom->NextInMolecule();
    } while (atom != &first);
    molecules.push_back(&first);
    before.push_back(MotionOf(first));
  }
  ASSERT_GE(molecules.size(), 3u);

  grid.RotateMolecules();
  for (std::size_t i = 0; i < molecules.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "molecule of atom " << grid.IndexOf(*molecules[i]));
    const Motion after = MotionOf(*molecules[i]);
    // The centre is a float near a few hundred (ulp about 3e-5), and its rounding error
    // reaches the velocities times w.
    EXPECT_NEAR(after.mvx, before[i].mvx, 1e-5);
    EXPECT_NEAR(after.mvy, before[i].mvy, 1e-5);
    EXPECT_NEAR(after.energy, before[i].energy, 1e-5 + 1e-5 * before[i].energy);
  }
}

// A molecule's turn reads and writes its own atoms only: changing the motion of every
// other molecule of a world changes nothing of its turn, to the bit, in a world of many
// molecules taken up in list order.
TEST_F(RotationTest, EachMoleculeTurnsAsIfTheOthersWereNotThere) {
  const Counts counts = {200, 40, 30, 60};
  auto warm = [&] {
    auto grid = MakeWorld(counts);
    for (int step = 0; step < 600; ++step) grid->Step();
    return grid;
  };
  const std::unique_ptr<TGrid> same = warm(), changed = warm();

  // The molecules in the order they are taken up, each as its ring of list positions.
  std::vector<std::vector<std::size_t>> molecules;
  std::vector<bool> seen(same->Atoms.Count(), false);
  for (const TAtom& first : same->Atoms) {
    if (seen[same->IndexOf(first)] || first.NextInMolecule() == &first) continue;
    std::vector<std::size_t> ring;
    const TAtom* atom = &first;
    do {
      seen[same->IndexOf(*atom)] = true;
      ring.push_back(same->IndexOf(*atom));
      atom = atom->NextInMolecule();
    } while (atom != &first);
    molecules.push_back(ring);
  }
  ASSERT_GE(molecules.size(), 40u);

  // Every other molecule set spinning the other way.
  for (std::size_t m = 0; m < molecules.size(); m += 2)
    for (const std::size_t i : molecules[m]) {
      TAtom& atom = changed->Atoms.Items(i);
      atom.VX = -atom.VX;
      atom.VY = -atom.VY;
    }
  same->RotateMolecules();
  changed->RotateMolecules();

  for (std::size_t m = 1; m < molecules.size(); m += 2) {
    SCOPED_TRACE(testing::Message() << "molecule of atom " << molecules[m][0]);
    for (const std::size_t i : molecules[m]) {
      const TAtom& a = same->Atoms.Items(i);
      const TAtom& b = changed->Atoms.Items(i);
      EXPECT_EQ(Bits(a.X), Bits(b.X));
      EXPECT_EQ(Bits(a.Y), Bits(b.Y));
      EXPECT_EQ(Bits(a.VX), Bits(b.VX));
      EXPECT_EQ(Bits(a.VY), Bits(b.VY));
    }
  }
  // The changed ones did turn otherwise.
  int differing = 0;
  for (std::size_t m = 0; m < molecules.size(); m += 2)
    differing += Bits(same->Atoms.Items(molecules[m][0]).VX) !=
                 Bits(changed->Atoms.Items(molecules[m][0]).VX);
  EXPECT_GT(differing, 0);
}

}  // namespace
