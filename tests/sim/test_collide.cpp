// Collisions: the cell index, the overlap test, the response and the push apart.
#include <cmath>

#include "FloatFault.h"
#include "SimWorld.h"

namespace {

using CollideTest = SimTest;

double Distance(const TAtom& a, const TAtom& b) {
  return std::hypot(static_cast<double>(a.X) - b.X, static_cast<double>(a.Y) - b.Y);
}

// Where the index holds the atom, or {-1, -1}.
std::pair<int, int> FindInIndex(const TGrid& grid, const TAtom& atom) {
  for (int c = 0; c < CellColumns; ++c)
    for (int r = 0; r < CellRows; ++r)
      if (grid.Cells[c][r] == &atom) return {c, r};
  return {-1, -1};
}

TEST_F(CollideTest, CentresExactlyTheSumOfTheRadiiApartDoNotCollide) {
  struct Case {
    const char* what;
    Counts counts;  // atom 0 is Q, atom 1 is P
    float px, py;
    bool collides;
  };
  const Case cases[] = {
      {"C-C, 24 apart", {0, 2, 0, 0}, 424, 300, false},
      {"C-C, one step closer", {0, 2, 0, 0}, std::nextafter(424.0f, 0.0f), 300, true},
      {"H-N, 20 apart on a slant", {1, 0, 1, 0}, 412, 316, false},
      {"H-N, one step closer", {1, 0, 1, 0}, 412, std::nextafter(316.0f, 0.0f), true},
      {"N-O, 30 apart on a slant", {0, 0, 1, 1}, 382, 324, false},
      {"N-O, one step closer", {0, 0, 1, 1}, 382, std::nextafter(324.0f, 0.0f), true},
      // The widest pair of all, at the reach of the search window.
      {"O-O, 32 apart to the left", {0, 0, 0, 2}, 368, 300, false},
      {"O-O, one step closer", {0, 0, 0, 2}, std::nextafter(368.0f, 400.0f), 300, true},
      {"O-O, one step closer below", {0, 0, 0, 2}, 400, std::nextafter(332.0f, 0.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build(c.counts);
    TAtom& q = w.Place(0, 400, 300);
    TAtom& p = w.Place(1, c.px, c.py);
    w.Grid().Collide();
    EXPECT_EQ(p.Bond(0) == &q, c.collides);
    EXPECT_EQ(q.Bond(0) == &p, c.collides);
    EXPECT_EQ(p.X == c.px && p.Y == c.py && q.X == 400 && q.Y == 300, !c.collides);
  }
}

TEST_F(CollideTest, HeadOnPairExchangesVelocitiesAndIsSetJustApart) {
  struct Case { const char* what; float pv, qv; };
  const Case cases[] = {{"approaching", -1, 1}, {"moving apart", 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({0, 2, 0, 0});
    TAtom& q = w.Place(0, 80, 100, c.qv, 0);
    TAtom& p = w.Place(1, 100, 100, c.pv, 0);
    w.Grid().Collide();

    EXPECT_EQ(p.VX, c.qv);
    EXPECT_EQ(q.VX, c.pv);
    EXPECT_EQ(p.VY, 0);
    EXPECT_EQ(q.VY, 0);
    EXPECT_FLOAT_EQ(p.X, 102.1f);
    EXPECT_FLOAT_EQ(q.X, 77.9f);
    EXPECT_EQ((static_cast<double>(p.X) + q.X) / 2, 90.0);
    EXPECT_NEAR(p.X - q.X, 24.2, 1e-4);
    EXPECT_EQ(p.Y, 100);
    EXPECT_EQ(q.Y, 100);
    // Handled once, in P's turn: a second handling would have added a second bond.
    EXPECT_EQ(w.BondsBetween(0, 1), 1);
    EXPECT_EQ(FindInIndex(w.Grid(), p), std::make_pair(26, 25));
    // Q registered in its own turn, at x = 80; being pushed later does not move it.
    EXPECT_EQ(FindInIndex(w.Grid(), q), std::make_pair(20, 25));
  }
}

TEST_F(CollideTest, RegistrationRoundsToTheNearestCellTiesToEven) {
  struct Case { float x, y; int column, row; bool entered; };
  const Case cases[] = {
      {2, 300, 0, 75, true},
      {6, 300, 2, 75, true},
      {10, 300, 2, 75, true},
      {-2, 300, 0, 75, true},
      {-2.1f, 300, -1, 75, false},
      {805.9f, 300, 201, 75, true},
      {806, 300, 202, 75, false},
      {400, -2, 100, 0, true},
      {400, -2.1f, 100, -1, false},
      {400, 605.9f, 100, 151, true},
      {400, 606, 100, 152, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at (" << c.x << ", " << c.y << ")");
    w.Build({1, 0, 0, 0});
    TAtom& atom = w.Place(0, c.x, c.y);
    w.Grid().Collide();
    EXPECT_EQ(atom.CellX, c.column);
    EXPECT_EQ(atom.CellY, c.row);
    EXPECT_EQ(FindInIndex(w.Grid(), atom),
              c.entered ? std::make_pair(c.column, c.row) : std::make_pair(-1, -1));
  }
}

// Windows are clipped to the index: an atom outside it is found by nobody but still
// searches, and the first and last columns and rows are searched like any other.
TEST_F(CollideTest, WindowsAreClippedToTheIndex) {
  struct Case { const char* what; float qx, qy, px, py; bool collides; };
  const Case cases[] = {
      {"earlier atom outside", -2.1f, 300, 5, 300, false},
      {"later atom outside", 5, 300, -2.1f, 300, true},
      {"column 0", 1, 300, 10, 300, true},
      {"column 201", 805, 300, 795, 300, true},
      {"row 0", 400, 1, 400, 10, true},
      {"row 151", 400, 605, 400, 595, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({2, 0, 0, 0});
    w.Place(0, c.qx, c.qy);
    w.Place(1, c.px, c.py);
    w.Grid().Collide();
    EXPECT_EQ(w.BondsBetween(1, 0), c.collides ? 1 : 0);
  }
}

// A and B stand on one centre, so B's turn skips their pair and B replaces A in the cell.
TEST_F(CollideTest, LaterAtomInACellHidesTheEarlierFromTheAtomsAfter) {
  w.Build({3, 0, 0, 0});
  TAtom& a = w.Place(0, 200, 200);
  TAtom& b = w.Place(1, 200, 200);
  TAtom& c = w.Place(2, 210, 200, -1, 0);
  w.Grid().Collide();

  EXPECT_EQ(a.CellX, b.CellX);
  EXPECT_EQ(a.CellY, b.CellY);
  EXPECT_EQ(w.Grid().Cells[a.CellX][a.CellY], &b);
  EXPECT_EQ(c.Bond(0), &b);
  EXPECT_EQ(b.VX, -1);
  EXPECT_EQ(a.X, 200);
  EXPECT_EQ(a.Y, 200);
  EXPECT_EQ(a.VX, 0);
  EXPECT_EQ(a.VY, 0);
  EXPECT_EQ(a.Bond(0), nullptr);
}

TEST_F(CollideTest, CoincidentCentresAreLeftAlone) {
  w.Build({2, 0, 0, 0});
  TAtom& q = w.Place(0, 300, 300, 1, 0);
  TAtom& p = w.Place(1, 300, 300, -1, 0.5f);
  ClearFloatFaults();
  w.Grid().Collide();
  EXPECT_NO_THROW(RaiseFloatFaults());
  EXPECT_EQ(q.X, 300);
  EXPECT_EQ(q.Y, 300);
  EXPECT_EQ(p.X, 300);
  EXPECT_EQ(p.Y, 300);
  EXPECT_EQ(q.VX, 1);
  EXPECT_EQ(q.VY, 0);
  EXPECT_EQ(p.VX, -1);
  EXPECT_EQ(p.VY, 0.5f);
  EXPECT_EQ(p.Bond(0), nullptr);
  EXPECT_EQ(q.Bond(0), nullptr);

  // Moving together, they meet on one centre step after step.
  p.VX = q.VX;
  p.VY = q.VY;
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(w.Grid().Step());
  EXPECT_EQ(p.X, q.X);
  EXPECT_EQ(p.Bond(0), nullptr);
}

// The earlier atom never finds the later one, even where the index still holds the later
// atom's cell from the call before: the pair is handled in the later atom's turn, with
// React on it, which fixes the ring order. H1 (atom 0) is bonded to the O (atom 2) and
// H2 (atom 1) touches the O.
TEST_F(CollideTest, PairIsHandledInTheLaterAtomsTurn) {
  w.Build({2, 0, 0, 1});
  w.Place(0, 600, 400);
  w.Place(1, 500, 100);
  TAtom& o = w.Place(2, 300, 300);
  w.React({{2, 0}});
  w.Grid().Collide();

  TAtom& h2 = w.Place(1, 300, 318, 0, -1);
  w.Grid().Collide();
  EXPECT_EQ(o.Bond(1), &h2);
  EXPECT_EQ(w.Ring(1), (std::vector<std::size_t>{1, 2, 0}));
  EXPECT_EQ(h2.VY, 0);
  EXPECT_EQ(o.VY, -1);
}

// A push can carry an atom far from the cell it stays registered in: O0 and O1, 1 apart,
// are set 32 apart, O0 to about 284.5, 15.5 from the centre of its cell (column 75). O2,
// 31 to its left, overlaps it there, although a disc in its own cell could not reach O2.
TEST_F(CollideTest, AtomPushedFarFromItsCellIsStillFound) {
  w.Build({0, 0, 0, 3});
  TAtom& o0 = w.Place(0, 300, 300);
  w.Place(1, 301, 300);
  TAtom& o2 = w.Place(2, 253.5f, 300);
  w.Grid().Collide();
  EXPECT_EQ(o0.CellX, 75);
  EXPECT_EQ(o2.Bond(0), &o0);
  EXPECT_EQ(o0.Bond(1), &o2);
  EXPECT_NE(o2.X, 253.5f);
}

// Up to 512 atoms the overlap tests read the candidates themselves, beyond that copies of
// their discs kept with the index (and moved with every push): a crowded cluster of 400
// atoms, pushed about after they entered the index, runs alike alone (400 atoms) and with
// 200 atoms resting far from it (600).
TEST_F(CollideTest, CrowdedClusterRunsAloneAsBesideAFarCrowd) {
  constexpr int Cluster = 400;
  auto run = [&](SimWorld& world, int total) {
    world.Build({total - Cluster / 4, Cluster / 4, 0, 0});
    std::uint32_t state = 20261222;
    auto next = [&](std::uint32_t below) {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>((state >> 8) % below);
    };
    // H atoms first in the list, then C: the cluster takes the first Cluster * 3 / 4 H
    // atoms and every C atom, the far crowd the other H atoms, 14 apart on a grid.
    int far = 0;
    for (int i = 0; i < total; ++i) {
      const bool inCluster = i < Cluster * 3 / 4 || i >= total - Cluster / 4;
      if (inCluster)
        world.Place(i, 300 + next(12000) / 100, 200 + next(12000) / 100, (next(7) - 3) / 3,
                    (next(7) - 3) / 3);
      else
        world.Place(i, 660 + 14.0f * (far % 10), 40 + 14.0f * (far / 10)), ++far;
    }
    for (int step = 0; step < 4; ++step) world.Grid().Step();
  };
  SimWorld alone, beside;
  run(alone, Cluster);
  run(beside, Cluster + 200);
  int differences = 0;
  for (int i = 0; i < Cluster && differences < 5; ++i) {
    const int j = i < Cluster * 3 / 4 ? i : i + 200;
    const TAtom &a = alone[i], &b = beside[j];
    std::array<int, BondSlots> bonds = alone.Partners(i);
    for (int& partner : bonds)
      if (partner >= Cluster * 3 / 4) partner += 200;
    const bool same = Bits(a.X) == Bits(b.X) && Bits(a.Y) == Bits(b.Y) &&
                      Bits(a.VX) == Bits(b.VX) && Bits(a.VY) == Bits(b.VY) &&
                      a.CellX == b.CellX && a.CellY == b.CellY && bonds == beside.Partners(j);
    differences += !same;
    EXPECT_TRUE(same) << "atom " << i;
  }
  // The cluster was crowded: its atoms collided and bonded.
  int bonded = 0;
  for (int i = 0; i < Cluster; ++i) bonded += alone[i].Bond(0) != nullptr;
  EXPECT_GT(bonded, Cluster / 2);
}

// P (the O, last in the list) starts its turn at (200, 200) touching Q1 (H at (197, 199):
// column 49, row 50). The first response throws P about 9.4 down and to the right; the rest
// of the turn still tests from (200, 200). Q2 stands in a later column but an earlier row,
// so the columns being the outer loop decides that Q1 comes first.
struct TurnStartCase {
  float q2x, q2y;
};

class TurnStartTest : public SimTest {
protected:
  void Run(const TurnStartCase& c) {
    w.Build({2, 0, 0, 1});
    w.Place(0, 197, 199);
    w.Place(1, c.q2x, c.q2y, 0, -1);
    w.Place(2, 200, 200);
    w.Grid().Collide();
  }
};

TEST_F(TurnStartTest, OverlapFromTheTurnStartCountsAfterAPush) {
  // 20 from P's start (column 50, row 45), about 24.7 from where the first push left P,
  // so the second push draws the two together.
  Run({200, 180});
  TAtom &q1 = w[0], &q2 = w[1], &p = w[2];
  EXPECT_EQ(p.Bond(0), &q1);
  EXPECT_EQ(p.Bond(1), &q2);
  EXPECT_NE(q2.VY, -1);
  EXPECT_NEAR(static_cast<double>(p.VX) + q1.VX + q2.VX, 0, 1e-6);
  EXPECT_NEAR(static_cast<double>(p.VY) + q1.VY + q2.VY, -1, 1e-6);
  EXPECT_GT(Distance(p, q2), 22);
  EXPECT_NEAR(Distance(p, q2), 22.2466, 1e-3);
  // P registers where the pushes left it, not where its turn began.
  EXPECT_EQ(p.CellX, 52);
  EXPECT_EQ(p.CellY, 50);
  EXPECT_EQ(w.Grid().Cells[52][50], &p);
}

TEST_F(TurnStartTest, OverlapOnlyAfterAPushDoesNotCount) {
  // 25 from P's start, about 16.3 from where the first push left it.
  Run({225, 200});
  TAtom &q2 = w[1], &p = w[2];
  EXPECT_EQ(p.Bond(1), nullptr);
  EXPECT_EQ(q2.X, 225);
  EXPECT_EQ(q2.Y, 200);
  EXPECT_EQ(q2.VY, -1);
  EXPECT_LT(Distance(p, q2), 22);
}

}  // namespace
