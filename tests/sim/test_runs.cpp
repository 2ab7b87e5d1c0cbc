// Long runs: the invariants after every step, and golden digests of whole states.
#include <algorithm>
#include <numeric>

#include "Census.h"
#include "ComparedTables.h"
#include "DeferredRings.h"
#include "Invariants.h"
#include "LiteralRings.h"
#include "SimWorld.h"
#include "StateDigest.h"
#include "uGridInternal.h"

namespace {

using RunTest = SimTest;

TEST_F(RunTest, DefaultRunKeepsEveryInvariantAndFormsMolecules) {
  TGrid& grid = w.Build(DefaultCounts);
  for (int step = 1; step <= 3000; ++step) {
    grid.Step();
    const auto broken = FindBrokenInvariant(grid);
    ASSERT_EQ(broken, std::nullopt) << "after step " << step;
  }
  // No element uses a fifth slot.
  for (const TAtom& atom : grid.Atoms) EXPECT_EQ(atom.Bond(4), nullptr);
  int molecules = 0;
  for (const TFormulaCount& entry : TakeCensus(grid))
    if (entry.Formula.size() > 1) molecules += entry.Count;
  EXPECT_GT(molecules, 0) << "no molecule formed in 3000 steps";
}

// Every compared table's run against its digest.
TEST_F(RunTest, GoldenDigests) {
  const std::vector<TComparedTable> tables = ComparedTables();
  ASSERT_FALSE(tables.empty());
  for (const TComparedTable& t : tables) {
    SCOPED_TRACE(t.Name);
    const std::unique_ptr<TGrid> grid = BuildWorld(t.Table);
    for (int step = 0; step < t.Steps; ++step) grid->Step();
    EXPECT_EQ(StateDigest(*grid), t.Digest) << "now " << std::hex << StateDigest(*grid);
  }
}

}  // namespace

namespace {

using TTouches = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The touches of a world as it stands: every pair whose centres are closer than one and a
// half times the sum of their radii (just beyond touching, after Collide, are the pairs it
// pushed apart; a little farther, the pairs that would meet soon), the later atom first, in
// list order of that atom, as Collide hands them to React.
TTouches Touches(const TGrid& grid) {
  const TAtomList& atoms = grid.Atoms;
  std::vector<std::int32_t> byX(atoms.Count());
  std::iota(byX.begin(), byX.end(), 0);
  std::sort(byX.begin(), byX.end(),
            [&](std::int32_t a, std::int32_t b) { return atoms.At(a).X < atoms.At(b).X; });
  float largest = 0;
  for (const TAtom& atom : atoms) largest = std::max(largest, atom.Radius());
  auto near = [](const TAtom& a, const TAtom& b) {
    const double dx = a.X - b.X, dy = a.Y - b.Y, reach = 1.5 * (a.Radius() + b.Radius());
    return dx * dx + dy * dy < reach * reach;
  };
  TTouches touches;
  for (std::size_t i = 0; i < byX.size(); ++i)
    for (std::size_t j = i + 1;
         j < byX.size() && atoms.At(byX[j]).X - atoms.At(byX[i]).X < 3 * largest; ++j)
      if (near(atoms.At(byX[i]), atoms.At(byX[j])))
        touches.emplace_back(std::max(byX[i], byX[j]), std::min(byX[i], byX[j]));
  std::sort(touches.begin(), touches.end());
  return touches;
}

// Within a span (one Collide) the regrouping builds the rings only at its end and gathers
// only as far as it needs in between; outside one, each regrouping is a span of its own.
// Either way every ring must come out as its definition builds it after each bond, ring
// orders included. The worlds come from real runs and grow molecules of hundreds of atoms,
// with cycles, exchanges that split them and merges: after each step the touches of the
// world as it stands are made, in one span or one by one, beside the literal builder. Small
// molecules are regrouped at once, the rest deferred; each world runs again with every
// regrouping deferred.
TEST_F(RunTest, RegroupingsBuildTheRingsAsTheirDefinitionDoes) {
  struct Case {
    const char* what;
    Counts counts;
    int steps;
  };
  const Case cases[] = {
      {"default table", DefaultCounts, 2000},
      {"no H", {0, 10, 10, 10}, 2000},
      {"crowded, 2000 atoms", {1420, 180, 130, 270}, 300},
      {"crowded, no H", {0, 300, 300, 250}, 100},
  };
  for (const bool allDeferred : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(allDeferred ? "every regrouping deferred" : "small molecules at once");
      const std::unique_ptr<TGrid> grid = MakeWorld(c.counts);
      if (allDeferred) RingsOf(*grid).RegroupAtOnceUpTo(0);
      const std::vector<std::int32_t>& next = grid->Atoms.Links().Next;
      for (int step = 1; step <= c.steps; ++step) {
        grid->Step();
        ASSERT_EQ(FindBrokenInvariant(*grid), std::nullopt) << "after step " << step;
        TLiteralRings expected(*grid);
        const bool inOneSpan = step % 2 == 0;
        {
          std::optional<TRegroupingSpan> span;
          if (inOneSpan) span.emplace(RingsOf(*grid));
          for (const auto& [p, q] : Touches(*grid)) {
            TAtom& atomP = grid->Atoms.At(p);
            const auto bondsBefore = atomP.Bonds();
            atomP.React(grid->Atoms.At(q));
            // A new bond always fills a slot of P that did not hold Q.
            if (atomP.Bonds() == bondsBefore) continue;
            expected.AfterBond(p, q);
            if (!inOneSpan) {
              ASSERT_EQ(next, expected.Next()) << "step " << step << ", " << p << " touching " << q;
            }
          }
        }
        ASSERT_EQ(next, expected.Next()) << "the span after step " << step;
      }
    }
  }
}

// P's slot slotP takes Q and Q's slot slotQ takes P, as a bond is written; the partner a slot
// held gives up its bond to it. Returns the change, for the regrouping.
TBondChange WriteBondByHand(TGrid& grid, std::int32_t p, int slotP, std::int32_t q, int slotQ) {
  std::vector<TBondSlots>& bonds = grid.Atoms.Links().Bonds;
  TBondChange change;
  change.GivenUpByP = bonds[static_cast<std::size_t>(p)].Partner(slotP);
  change.GivenUpByQ = bonds[static_cast<std::size_t>(q)].Partner(slotQ);
  change.Changed = {p, q, change.GivenUpByP,
                    change.GivenUpByQ == change.GivenUpByP ? NoAtom : change.GivenUpByQ};
  for (std::size_t i = 0; i < change.Changed.size(); ++i)
    if (change.Changed[i] != NoAtom)
      change.Before[i] = bonds[static_cast<std::size_t>(change.Changed[i])];
  auto drop = [&](std::int32_t atom, std::int32_t partner) {
    if (atom == NoAtom) return;
    TBondSlots& own = bonds[static_cast<std::size_t>(atom)];
    for (int i = 0; i < own.Valence(); ++i)
      if (own.Partner(i) == partner) return own.SetPartner(i, NoAtom);
  };
  drop(change.GivenUpByQ, q);
  bonds[static_cast<std::size_t>(q)].SetPartner(slotQ, p);
  drop(change.GivenUpByP, p);
  bonds[static_cast<std::size_t>(p)].SetPartner(slotP, q);
  return change;
}

// Bonds written by hand, each regrouped by the world (at most atOnceUpTo atoms at once) and
// by the literal builder alike.
class THandBonds {
public:
  THandBonds(TGrid& grid, std::size_t atOnceUpTo) : grid_(grid), expected_(grid) {
    RingsOf(grid).RegroupAtOnceUpTo(atOnceUpTo);
  }
  void operator()(std::int32_t p, int slotP, std::int32_t q, int slotQ) {
    RingsOf(grid_).RegroupAfterBond(p, q, WriteBondByHand(grid_, p, slotP, q, slotQ));
    expected_.AfterBond(p, q);
  }
  const std::vector<std::int32_t>& Rings() const { return grid_.Atoms.Links().Next; }
  const std::vector<std::int32_t>& Expected() const { return expected_.Next(); }

private:
  TGrid& grid_;
  TLiteralRings expected_;
};

// A part cut off along one bond may reach into the other molecule through the new bond:
// here Q gives up R for a lone P, and Q's deferred molecule, a chain R2-R1-R-Q-A gathered
// from R2, leaves the part {P, Q, A} without an atom before Q. Its root is A, the last of
// its atoms in Q's ring, found beyond the one bond it lost, Q's to R.
TEST_F(RunTest, APartReachingIntoBothMoleculesTakesItsRootFromQsRing) {
  TGrid& grid = w.Build({0, 6, 0, 0});
  THandBonds bond(grid, 0);
  const std::int32_t a = 0, q = 1, r = 2, r1 = 3, r2 = 4, p = 5;
  bond(q, 0, a, 0);
  bond(r, 0, q, 1);
  bond(r1, 0, r, 1);
  ASSERT_EQ(bond.Rings(), bond.Expected());
  {
    const TRegroupingSpan span(RingsOf(grid));
    bond(r1, 1, r2, 0);  // deferred from R2, the pool's last
    bond(p, 0, q, 1);    // Q's slot 1 held R
  }
  EXPECT_EQ(bond.Rings(), bond.Expected());
}

// Two small molecules are regrouped at once even where the span deferred one of them: its
// ring is built first, as the slots stood before the bond, and its atoms are untouched
// again. Here at most 3 atoms go at once: D joins the chain A-B-C (deferred), E takes D
// from C (deferred, leaving D-E), F bonds to E (2 + 1 atoms: at once, D-E's ring built
// first), G to C (deferred, in a new molecule record, the one D-E left), and H to E, whose
// molecule D-E-F is no longer that record's.
TEST_F(RunTest, ASmallMoleculeTheSpanDeferredIsRegroupedAtOnce) {
  TGrid& grid = w.Build({0, 8, 0, 0});
  THandBonds bond(grid, 3);
  const std::int32_t a = 0, b = 1, c = 2, d = 3, e = 4, f = 5, g = 6, h = 7;
  bond(a, 0, b, 0);
  bond(b, 1, c, 0);
  ASSERT_EQ(bond.Rings(), bond.Expected());
  {
    const TRegroupingSpan span(RingsOf(grid));
    bond(c, 1, d, 0);
    bond(e, 0, d, 0);  // D's slot 0 held C
    bond(f, 0, e, 1);
    bond(g, 0, c, 1);
    bond(h, 0, e, 2);
  }
  EXPECT_EQ(bond.Rings(), bond.Expected());
}

}  // namespace
