// Long runs: the invariants after every step, and golden digests of whole states.
#include "Census.h"
#include "ComparedTables.h"
#include "Invariants.h"
#include "SimWorld.h"
#include "StateDigest.h"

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

// Within Collide the rings that bonds change are built once, at its end, rather than at
// each bond (the regroupings in between gather only as far as they need): every step must
// leave the world that building each ring at once leaves, ring orders included. The worlds
// grow molecules of hundreds of atoms, with cycles, exchanges that split them and merges.
TEST_F(RunTest, RingsBuiltAtTheEndOfCollideComeOutAsBuiltAtOnce) {
  struct Case {
    const char* what;
    Counts counts;
    int steps;
  };
  const Case cases[] = {
      {"default table", DefaultCounts, 2000},
      {"no H", {0, 10, 10, 10}, 2000},
      {"crowded, 2000 atoms", {1420, 180, 130, 270}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<TGrid> deferred = MakeWorld(c.counts);
    const std::unique_ptr<TGrid> atOnce = MakeWorld(c.counts);
    atOnce->RegroupEagerly = true;
    for (int step = 1; step <= c.steps; ++step) {
      deferred->Step();
      atOnce->Step();
      ASSERT_EQ(StateDigest(*deferred), StateDigest(*atOnce)) << "after step " << step;
    }
  }
}

}  // namespace
