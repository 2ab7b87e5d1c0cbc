// Long runs: the invariants after every step, and golden digests of whole states.
#include "Census.h"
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

struct GoldenCase {
  const char* what;
  Counts counts;
  Reduxes redux;
  int steps;
  std::uint64_t digest;
};

// A change in any of these digests is a change in behaviour: it needs a reason, and the
// new value goes in with the change that explains it.
TEST_F(RunTest, GoldenDigests) {
  const Reduxes builtIn = {0.2f, 0.1f, -0.1f, -0.3f};
  const GoldenCase cases[] = {
      {"default table", DefaultCounts, builtIn, 3000, 0x5990e8b9a5c12772},
      {"counts 200, 40, 30, 60", {200, 40, 30, 60}, builtIn, 2000, 0x1e39eafaa8edec6c},
      {"no H", {0, 10, 10, 10}, builtIn, 3000, 0x0364af608ee363c5},
      {"changed Redux", DefaultCounts, {0.5f, 0.1f, -0.2f, -0.4f}, 3000, 0x044471366b0a922e},
      // Crowded: discs cover the field more than twice, so atoms are pushed after they
      // entered the index and every search window holds many candidates.
      {"crowded, 4500 atoms", {3200, 400, 300, 600}, builtIn, 40, 0x44901e849e715540},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.what);
    TGrid& grid = w.Build(c.counts, c.redux);
    for (int step = 0; step < c.steps; ++step) grid.Step();
    EXPECT_EQ(StateDigest(grid), c.digest) << "now 0x" << std::hex << StateDigest(grid);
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
