// Creating a world from the table and the random source; motion and the walls.
#include <cfenv>
#include <climits>
#include <stdexcept>

#include "SimWorld.h"
#include "StateDigest.h"

namespace {

using WorldTest = SimTest;

// The order of these draws is the order atom 0 takes its start in: X = 0, Y = 18, then 6 and 1 of
// the seven values 0 to 6, which become VX = (6 - 3) / 3 = 1 and VY = (1 - 3) / 3 = -2/3. The
// start positions and velocities expected in the tests below rest on these values.
TEST_F(WorldTest, FirstDrawsFromAFreshRandomSource) {
  EXPECT_EQ(RandomBelow(800), 0);
  EXPECT_EQ(RandomBelow(600), 18);
  EXPECT_EQ(RandomBelow(7), 6);
  EXPECT_EQ(RandomBelow(7), 1);
}

// Atoms lie in the list as one run per element, so a list position alone tells the element.
TEST_F(WorldTest, DefaultWorldHoldsTheElementsInTableOrder) {
  TGrid& grid = w.Build(DefaultCounts);
  ASSERT_EQ(grid.AtomTypes.Count(), 4u);
  struct Row { const char* symbol; int valence; float redux, radius; TColor color; int number; };
  const Row rows[] = {
      {"H", 1, 0.2f, 6, 0x00FFFFFF, 32},
      {"C", 4, 0.1f, 12, 0x00FF0000, 4},
      {"N", 3, -0.1f, 14, 0x00008000, 3},
      {"O", 2, -0.3f, 16, 0x000000FF, 6},
  };
  for (std::size_t t = 0; t < 4; ++t) {
    SCOPED_TRACE(rows[t].symbol);
    const TAtomType& type = grid.AtomTypes.Items(t);
    EXPECT_EQ(type.Symbol, rows[t].symbol);
    EXPECT_EQ(type.Valence, rows[t].valence);
    EXPECT_EQ(Bits(type.Redux), Bits(rows[t].redux));
    EXPECT_EQ(Bits(type.Radius), Bits(rows[t].radius));
    EXPECT_EQ(type.Color, rows[t].color);
    EXPECT_EQ(type.Number, rows[t].number);
  }
  // The nearest floats to the decimals: 0.2 is stored as 0.200000003.
  EXPECT_EQ(Bits(grid.AtomTypes.Items(H).Redux), 0x3E4CCCCDu);
  // The same rounding with the sign bit set: -0.3 is stored as -0.300000012.
  EXPECT_EQ(Bits(grid.AtomTypes.Items(O).Redux), 0xBE99999Au);

  ASSERT_EQ(grid.Atoms.Count(), 45u);
  for (std::size_t i = 0; i < 45; ++i) {
    // The bounds are running sums of the counts: 32, 32 + 4 = 36, 36 + 3 = 39, and the O atoms
    // fill the rest up to 45.
    const std::size_t expected = i < 32 ? H : i < 36 ? C : i < 39 ? N : O;
    const TAtom& atom = w[i];
    EXPECT_EQ(atom.AtomType(), &grid.AtomTypes.Items(expected)) << "atom " << i;
    // An unbonded atom is a ring of one, so its link leads back to itself and is never null.
    EXPECT_EQ(atom.NextInMolecule(), &atom);
    EXPECT_EQ(atom.CellX, 0);
    EXPECT_EQ(atom.CellY, 0);
    // Positions come from integer draws, so the cast to int must lose nothing.
    EXPECT_EQ(atom.X, static_cast<int>(atom.X));
    EXPECT_EQ(atom.Y, static_cast<int>(atom.Y));
  }

  struct Start { std::size_t index; float x, y, vx, vy; };
  // Atom 44 is the last one created: one draw more, fewer or out of order anywhere before it would
  // shift its values, so it guards the whole sequence.
  const Start starts[] = {
      {0, 0, 18, 1, Thirds(-2)},
      {1, 218, 402, Thirds(-1), Thirds(-2)},
      {44, 723, 321, Thirds(-1), 0},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.index);
    EXPECT_EQ(w[s.index].X, s.x);
    EXPECT_EQ(w[s.index].Y, s.y);
    EXPECT_EQ(w[s.index].VX, s.vx);
    EXPECT_EQ(w[s.index].VY, s.vy);
  }
  EXPECT_EQ(Thirds(1), 0.333333343f);

  for (const auto& column : grid.Cells)
    for (const TAtom* cell : column) ASSERT_EQ(cell, nullptr);
}

// Choosing the element takes no draw, so the first atom gets the first four draws whichever
// element it is. A negative count acts as zero: with -3 H and 0 C, the list begins with N.
TEST_F(WorldTest, FirstAtomCreatedStartsTheSameWhateverTheTable) {
  struct Case { Counts counts; const char* symbol; };
  const Case cases[] = {
      {DefaultCounts, "H"},
      {{0, 4, 3, 6}, "C"},
      {{-3, 0, 2, 0}, "N"},
      {{0, 0, 0, 1}, "O"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    w.Build(c.counts);
    EXPECT_EQ(w[0].AtomType()->Symbol, c.symbol);
    EXPECT_EQ(w[0].X, 0);
    EXPECT_EQ(w[0].Y, 18);
    EXPECT_EQ(w[0].VX, 1);
    EXPECT_EQ(w[0].VY, Thirds(-2));
  }
}

TEST_F(WorldTest, WorldReadsTheTableOnceAndContinuesTheRandomSequence) {
  const std::uint64_t first = StateDigest(w.Build(DefaultCounts));
  EXPECT_EQ(StateDigest(w.Build(DefaultCounts)), first);

  // The grid works from its own copy of the table, so edits made after it was built reach neither
  // its types nor its atoms.
  AtomModels[O].Redux = 7;
  AtomModels[O].Number = 1;
  EXPECT_EQ(w.Grid().AtomTypes.Items(O).Redux, -0.3f);
  EXPECT_EQ(w.Grid().Atoms.Count(), 45u);

  // A second world in the same process goes on from where the first left the source.
  ResetSettings();
  // Creation order matters: the first world takes the fresh source's opening draws, so the second
  // can't also have its atom 0 at (0, 18).
  const auto one = std::make_unique<TGrid>();
  const auto two = std::make_unique<TGrid>();
  EXPECT_NE(StateDigest(*two), StateDigest(*one));
  EXPECT_FALSE(two->Atoms.Items(0).X == 0 && two->Atoms.Items(0).Y == 18);
}

// Motion and walls only: a world of one atom, which nothing can rotate or hit.
TEST_F(WorldTest, MotionAndWalls) {
  struct Case {
    const char* what;
    Element element;
    float x, y, vx, vy;
    int steps;
    float ex, ey, evx, evy;
  };
  const float up = Thirds(-2);
  // An atom moves by V. If it is then outside on either axis, the outward velocity is negated and
  // both axes move by 2 x V more. With R = 6, X = 3 and VX = -1 go to 2, VX becomes 1, and X ends
  // at 4. In the corner, 795 goes to 796 and back to 794: one extra move serves both walls.
  const Case cases[] = {
      {"atom 0 of the default world: outside, nothing negated", H, 0, 18, 1, up, 1, 3, 16, 1, up},
      {"left wall: negated, then the extra move", H, 3, 300, -1, 0, 1, 4, 300, 1, 0},
      {"left wall, next step: still outside", H, 3, 300, -1, 0, 2, 7, 300, 1, 0},
      {"left wall, third step: inside", H, 3, 300, -1, 0, 3, 8, 300, 1, 0},
      {"lands exactly on R: inside", H, 7, 300, -1, 0, 1, 6, 300, -1, 0},
      {"lands exactly on 800 - R: inside", H, 793, 300, 1, 0, 1, 794, 300, 1, 0},
      {"just past 800 - R", H, 794, 300, 1, 0, 1, 793, 300, -1, 0},
      {"VX 0 in the left strip: Y moves 3 x VY a step", H, 3, 300, 0, 1, 2, 3, 306, 0, 1},
      {"top wall only, moving up: X moves 3 x VX", H, 100, 5, 1, -1, 1, 103, 6, 1, 1},
      {"bottom wall, already moving back in", H, 400, 596, 0, -1, 1, 400, 593, 0, -1},
      {"corner: both negated", H, 795, 595, 1, 1, 1, 794, 594, -1, -1},
      // Only a velocity heading out is negated: a zero keeps its sign, either one.
      {"-0 at the left wall stays -0", H, 3, 300, -0.0f, 1, 1, 3, 303, -0.0f, 1},
      {"+0 at the right wall stays +0", H, 797, 300, 0.0f, 1, 1, 797, 303, 0.0f, 1},
      {"-0 at the top wall stays -0", H, 100, 3, 1, -0.0f, 1, 103, 3, 1, -0.0f},
      {"the radius is the element's", O, 16.5f, 300, -1, 0, 1, 17.5f, 300, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Counts counts{};
    counts[c.element] = 1;
    w.Build(counts);
    TAtom& atom = w.Place(0, c.x, c.y, c.vx, c.vy);
    for (int i = 0; i < c.steps; ++i) w.Grid().Step();
    // Comparing bits tells -0 from +0, which compare equal as floats; the value is printed because
    // bits are hard to read.
    EXPECT_EQ(Bits(atom.X), Bits(c.ex)) << atom.X;
    EXPECT_EQ(Bits(atom.Y), Bits(c.ey)) << atom.Y;
    EXPECT_EQ(Bits(atom.VX), Bits(c.evx)) << atom.VX;
    EXPECT_EQ(Bits(atom.VY), Bits(c.evy)) << atom.VY;
  }
}

TEST_F(WorldTest, WorldWithoutAtomsIsValidAndStepsDoNothing) {
  // Adding up the second row as plain ints would overflow, so negative counts must not enter the
  // total.
  const Counts cases[] = {{0, 0, 0, 0}, {-1, -5, 0, INT_MIN}};
  for (const Counts& counts : cases) {
    TGrid& grid = w.Build(counts);
    ASSERT_EQ(grid.Atoms.Count(), 0u);
    // The elements are there, counts as given, though none has an atom.
    ASSERT_EQ(grid.AtomTypes.Count(), 4u);
    for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(grid.AtomTypes.Items(t).Number, counts[t]);
    EXPECT_EQ(RandomState, 0u) << "a world without atoms draws nothing";
    const std::uint64_t empty = StateDigest(grid);

    for (int step = 0; step < 3; ++step) grid.Step();
    // Step has already run; these two are also called directly, to show that each copes with an
    // empty list by itself.
    grid.Collide();
    grid.RotateMolecules();
    EXPECT_EQ(RandomState, 0u);
    EXPECT_EQ(StateDigest(grid), empty);
    for (const auto& column : grid.Cells)
      for (const TAtom* cell : column) ASSERT_EQ(cell, nullptr);
    EXPECT_TRUE(TakeCensus(grid).empty());
  }
}

// A step reports the faults it caused, not those other code left in the flags before it:
// faults of the extended type's own arithmetic (the hardware's flags or the software
// type's), and where the world reads the hardware's flags, any raised directly.
TEST_F(WorldTest, FaultFlagsRaisedBeforeAStepAreNotItsFaults) {
  TGrid& grid = w.Build(DefaultCounts);
  // Being volatile, the zero is unknown to the compiler, so the divisions happen at run time and
  // can raise their faults.
  volatile int zero = 0;
  const Ext huge = ExtFromParts(false, 1, 16000);
  // In order: a division by zero, an overflow, and an invalid operation whose result is a NaN.
  const Ext faulted[] = {Ext(1) / Ext(zero), huge * huge, Ext(zero) / Ext(zero)};
  // A NaN is unequal to itself, which proves the invalid operation took place.
  EXPECT_FALSE(faulted[2] == faulted[2]) << "no fault was raised before the step";
  EXPECT_NO_THROW(grid.Step());
#if TOLVESSA_HARDWARE_FLAGS
  std::feraiseexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  EXPECT_NO_THROW(grid.Step());
  // The step also leaves the flags clear, so the earlier faults can't be charged to a later step.
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), 0);
#endif
}

// The refusal comes before anything is drawn or allocated, so it is instant even for
// counts no machine could hold.
TEST_F(WorldTest, RefusesWorldsBeyondMaxAtoms) {
  struct Case { Counts counts; const char* requested; };
  // The total needs more than 32 bits: four times 2147483647 is 8589934588. In the last row
  // -20'000'000 counts as zero; subtracted, it would hide the one atom too many.
  const Case cases[] = {
      {{INT_MAX, 0, 0, 0}, "2147483647"},
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, "8589934588"},
      {{5'000'000, 5'000'000, 0, 1}, "10000001"},
      {{10'000'001, -20'000'000, 0, 0}, "10000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    ResetSettings(c.counts);
    try {
      const auto grid = std::make_unique<TGrid>();
      ADD_FAILURE() << "built a world of " << grid->Atoms.Count() << " atoms";
    } catch (const std::length_error& e) {
      EXPECT_EQ(e.what(), std::string("Too many atoms: ") + c.requested +
                              " requested, a world holds at most 10000000");
    }
    // An untouched source shows that the refusal came before the first draw.
    EXPECT_EQ(RandomState, 0u);
  }
}

}  // namespace
