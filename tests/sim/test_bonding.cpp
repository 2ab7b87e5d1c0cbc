// Bonds: redox balances, slot offers, the bond decision, exchanges and ring regrouping.
#include "FloatFault.h"
#include "Invariants.h"
#include "SimWorld.h"
#include "uGridInternal.h"

namespace {

using BondingTest = SimTest;
using Census = std::vector<std::pair<std::string, int>>;

TEST_F(BondingTest, BalanceOfALoneAtomIsValenceTimesRedux) {
  w.Build(DefaultCounts);
  struct Case { std::size_t atom; float balance; };
  const Case cases[] = {
      {0, ToSingle(static_cast<Ext>(1) * 0.2f)},    // H: 0.2
      {32, ToSingle(static_cast<Ext>(4) * 0.1f)},   // C: 0.4
      {36, ToSingle(static_cast<Ext>(3) * -0.1f)},  // N: -0.3
      {39, ToSingle(static_cast<Ext>(2) * -0.3f)},  // O: -0.6
  };
  for (const Case& c : cases) EXPECT_EQ(RedoxBalance(w[c.atom]), c.balance) << c.atom;

  // A partner held in two slots is subtracted twice: C=O leaves C at 0.4 + 0.3 + 0.3, and
  // O at -0.6 - 0.1 - 0.1, one ulp beyond -0.8f since every stage is rounded to float.
  w.React({{39, 32}, {39, 32}});
  EXPECT_EQ(Bits(RedoxBalance(w[32])), Bits(1.0f));
  EXPECT_EQ(Bits(RedoxBalance(w[39])), Bits(-0x1.99999cp-1f));
  EXPECT_NE(Bits(RedoxBalance(w[39])), Bits(-0.8f));
}

TEST_F(BondingTest, TwoLoneAtomsBondThroughSlotZeroIntoARingOfTwo) {
  w.Build({2, 0, 0, 0});
  w.React({{1, 0}});
  EXPECT_EQ(w[0].Bond(0), &w[1]);
  EXPECT_EQ(w[1].Bond(0), &w[0]);
  EXPECT_EQ(w.Ring(0), (std::vector<std::size_t>{0, 1}));
}

// Touching again and again, in both directions, until nothing changes any more.
TEST_F(BondingTest, RepeatedTouchesStopAtTheSmallerValence) {
  struct Case { const char* what; Counts counts; int bonds; };
  const Case cases[] = {
      {"H-H", {2, 0, 0, 0}, 1},
      {"C-O", {0, 1, 0, 1}, 2},
      {"N-N", {0, 0, 2, 0}, 3},
      {"C-C", {0, 2, 0, 0}, 4},
      {"H-C", {1, 1, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build(c.counts);
    for (int touch = 0; touch < 8; ++touch) w.React({{touch % 2, 1 - touch % 2}});
    EXPECT_EQ(w.BondsBetween(0, 1), c.bonds);
    EXPECT_EQ(w.BondsBetween(1, 0), c.bonds);
    EXPECT_EQ(FindBrokenInvariant(w.Grid()), std::nullopt);
  }
}

TEST_F(BondingTest, CarbonAndOxygenDoubleBondThenTheOxygenIsSaturated) {
  w.Build({0, 1, 0, 1});
  TAtom &c = w[0], &o = w[1];
  w.React({{1, 0}, {1, 0}});
  EXPECT_EQ(c.Bonds(), (std::array<TAtom*, BondSlots>{&o, &o, nullptr, nullptr, nullptr}));
  EXPECT_EQ(o.Bonds(), (std::array<TAtom*, BondSlots>{&c, &c, nullptr, nullptr, nullptr}));

  // The O's best exchange is a slot that already holds the C.
  const TSlotOffer offer = FindBondSlot(o, c);
  EXPECT_FALSE(offer.Free);
  EXPECT_EQ(o.Bond(offer.Slot), &c);
  w.React({{1, 0}, {0, 1}});
  EXPECT_EQ(w.BondsBetween(0, 1), 2);
  EXPECT_EQ(c.Bond(2), nullptr);
}

// Each case bonds its molecules first (pairs of list positions), then lets P touch Q the
// way Collide does (React on the later atom).
struct ExchangeCase {
  const char* what;
  Counts counts;
  std::vector<std::pair<int, int>> before;
  int p, q;
  TSlotOffer offerP, offerQ;
  Census after;
  // What P and Q hold afterwards, slot by slot (list positions, -1 free): the census alone
  // cannot tell an exchange from no bond where both leave the same formulas.
  std::array<int, BondSlots> bondsP, bondsQ;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.what; }

class ExchangeTest : public SimTestP<ExchangeCase> {};

TEST_P(ExchangeTest, TouchBondsOnlyWhenTheScoresFavourIt) {
  const ExchangeCase& c = GetParam();
  w.Build(c.counts);
  w.React(c.before);

  const TSlotOffer offerP = FindBondSlot(w[c.p], w[c.q]);
  const TSlotOffer offerQ = FindBondSlot(w[c.q], w[c.p]);
  EXPECT_EQ(offerP.Slot, c.offerP.Slot);
  EXPECT_EQ(offerP.Free, c.offerP.Free);
  EXPECT_EQ(Bits(offerP.Score), Bits(c.offerP.Score)) << offerP.Score;
  EXPECT_EQ(offerQ.Slot, c.offerQ.Slot);
  EXPECT_EQ(offerQ.Free, c.offerQ.Free);
  EXPECT_EQ(Bits(offerQ.Score), Bits(c.offerQ.Score)) << offerQ.Score;

  w.React({{c.p, c.q}});
  EXPECT_EQ(w.Census(), c.after);
  EXPECT_EQ(w.Partners(c.p), c.bondsP);
  EXPECT_EQ(w.Partners(c.q), c.bondsQ);
  EXPECT_EQ(FindBrokenInvariant(w.Grid()), std::nullopt);
}

// Atoms are in list order: H first, then C, N, O.
INSTANTIATE_TEST_SUITE_P(
    Bonding, ExchangeTest,
    testing::Values(
        // The H scores 0.5 and the free O 0: the H leaves its partner for the O.
        ExchangeCase{"HHMeetsLoneO", {2, 0, 0, 1}, {{1, 0}}, 2, 0,
                     {0, true, 0}, {0, false, 0.5f}, {{"H", 1}, {"HO", 1}},
                     {0, -1, -1, -1, -1}, {2, -1, -1, -1, -1}},
        ExchangeCase{"HOMeetsLoneC", {1, 1, 0, 1}, {{2, 0}}, 1, 0,
                     {0, true, 0}, {0, false, -0.4f}, {{"C", 1}, {"HO", 1}},
                     {-1, -1, -1, -1, -1}, {2, -1, -1, -1, -1}},
        ExchangeCase{"HCMeetsLoneO", {1, 1, 0, 1}, {{1, 0}}, 2, 0,
                     {0, true, 0}, {0, false, 0.4f}, {{"C", 1}, {"HO", 1}},
                     {0, -1, -1, -1, -1}, {2, -1, -1, -1, -1}},
        // Same Redux as its partner: the H scores exactly 0 and the sum is not above 0.
        ExchangeCase{"HOMeetsLoneO", {1, 0, 0, 2}, {{1, 0}}, 2, 0,
                     {0, true, 0}, {0, false, 0}, {{"HO", 1}, {"O", 1}},
                     {-1, -1, -1, -1, -1}, {1, -1, -1, -1, -1}},
        // The O scores 0.1 for giving up one of its two bonds to the C: the C keeps the other.
        ExchangeCase{"HMeetsCO", {1, 1, 0, 1}, {{2, 1}, {2, 1}}, 2, 0,
                     {0, false, 0.1f}, {0, true, 0}, {{"CHO", 1}},
                     {0, 1, -1, -1, -1}, {2, -1, -1, -1, -1}},
        // The O's best slot holds the C it touches; the C's best (0.5) holds an H. The sum is
        // above 0, yet a pair never bonds through a slot that already joins the two.
        ExchangeCase{"FullOTouchesItsOwnC", {2, 1, 0, 1}, {{3, 2}, {3, 2}, {2, 0}, {2, 1}}, 3, 2,
                     {0, false, 0}, {2, false, 0.5f}, {{"CH2O", 1}},
                     {2, 2, -1, -1, -1}, {3, 3, 0, 1, -1}},
        ExchangeCase{"TwoHHTouch", {4, 0, 0, 0}, {{1, 0}, {3, 2}}, 2, 0,
                     {0, false, 0}, {0, false, 0}, {{"H2", 2}},
                     {3, -1, -1, -1, -1}, {1, -1, -1, -1, -1}},
        // The O (balance -1.0) scores 0 in slot 0, the H 0.5: both exchange.
        ExchangeCase{"HHTouchesWater", {4, 0, 0, 1}, {{4, 0}, {4, 1}, {3, 2}}, 4, 2,
                     {0, false, 0}, {0, false, 0.5f}, {{"H", 2}, {"H2O", 1}},
                     {2, 1, -1, -1, -1}, {4, -1, -1, -1, -1}}),
    [](const testing::TestParamInfo<ExchangeCase>& info) { return info.param.what; });

// The O gives up the H in its slot 0; the touching H gives up its former partner.
TEST_F(BondingTest, WaterExchangeFreesBothDisplacedAtoms) {
  w.Build({4, 0, 0, 1});
  w.React({{4, 0}, {4, 1}, {3, 2}});
  w.React({{4, 2}});
  EXPECT_EQ(w[4].Bond(0), &w[2]);
  EXPECT_EQ(w[4].Bond(1), &w[1]);
  EXPECT_EQ(w[2].Bond(0), &w[4]);
  EXPECT_EQ(w[0].Bond(0), nullptr);
  EXPECT_EQ(w[3].Bond(0), nullptr);
  EXPECT_EQ(w.Ring(0), std::vector<std::size_t>{0});
  EXPECT_EQ(w.Ring(3), std::vector<std::size_t>{3});
}

// H1 (atom 0) is bonded to the O (atom 2) through the O's slot 0; H2 (atom 1) is alone.
TEST_F(BondingTest, RingOrderFollowsWhichAtomReacts) {
  struct Case { const char* what; int p, q; std::vector<std::size_t> ringFromH1; };
  const Case cases[] = {
      {"React on H2 with the O: H1, O, H2", 1, 2, {0, 2, 1}},
      {"React on the O with H2: H2, O, H1", 2, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({2, 0, 0, 1});
    w.React({{2, 0}});
    ASSERT_EQ(w[2].Bond(0), &w[0]);
    w.React({{c.p, c.q}});
    EXPECT_EQ(w[1].Bond(0), &w[2]);
    EXPECT_EQ(w[2].Bond(1), &w[1]);
    EXPECT_EQ(w.Ring(0), c.ringFromH1);
  }
}

// Closing a chain of C atoms into a cycle leaves the membership as it was, but the ring is
// rebuilt in pre-order from the atom just before P in P's ring. That atom takes both its
// neighbours on the cycle at once, and the first of them gathers first.
TEST_F(BondingTest, FurtherBondInsideAMoleculeStillRebuildsItsRing) {
  struct Case {
    const char* what;
    int atoms;
    std::vector<std::size_t> chainRing, cycleRing;  // from atom 0
  };
  const Case cases[] = {
      {"triangle", 3, {0, 1, 2}, {0, 2, 1}},
      {"square", 4, {0, 2, 3, 1}, {0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({0, c.atoms, 0, 0});
    for (int i = 1; i < c.atoms; ++i) w.React({{i, i - 1}});
    ASSERT_EQ(w.Ring(0), c.chainRing);
    w.React({{0, c.atoms - 1}});
    EXPECT_EQ(w.BondsBetween(0, c.atoms - 1), 1);
    EXPECT_EQ(w.Ring(0), c.cycleRing);
  }
}

// A touch that declined is declined again only while nothing it reads has changed: once
// the H's bond to the O is undone, or the C's element turned into one the H favours, the
// same touch bonds.
TEST_F(BondingTest, DeclinedTouchIsTriedAfreshOnceTheBondsOrElementsChange) {
  TAtomType favoured("X", 4, 0, 1.5f, 10, 0);
  struct Case { const char* what; void (*change)(SimWorld&, TAtomType&); };
  // Atoms: 0 H, 1 C, 2 O; the H is bonded to the O.
  const Case cases[] = {
      {"bonds set free", [](SimWorld& s, TAtomType&) {
         s[0].SetBond(0, nullptr);
         s[2].SetBond(0, nullptr);
         s[0].SetNextInMolecule(&s[0]);
         s[2].SetNextInMolecule(&s[2]);
       }},
      {"bonds dropped", [](SimWorld& s, TAtomType&) {
         DropBond(&s[0], s[2]);
         DropBond(&s[2], s[0]);
         s[0].SetNextInMolecule(&s[0]);
         s[2].SetNextInMolecule(&s[2]);
       }},
      {"element changed", [](SimWorld& s, TAtomType& type) { s[1].SetAtomType(type); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({1, 1, 0, 1});
    w.React({{2, 0}});
    for (int touch = 0; touch < 2; ++touch) {
      w.React({{1, 0}});  // H scores -0.4 towards the lone C, which scores 0: no bond
      EXPECT_EQ(w.BondsBetween(0, 1), 0);
    }
    c.change(w, favoured);
    w.React({{1, 0}});
    EXPECT_EQ(w.BondsBetween(0, 1), 1);
    EXPECT_EQ(w.BondsBetween(1, 0), 1);
    EXPECT_EQ(FindBrokenInvariant(w.Grid()), std::nullopt);
  }
}

// A touch is remembered as declined only when it could not fault: an O of Redux 3e38
// doubly bonded has an overflowing balance, so each touch of it faults afresh.
TEST_F(BondingTest, ADeclinedTouchThatFaultsFaultsEachTime) {
  w.Build({2, 1, 0, 1}, Reduxes{0.2f, 0.1f, -0.1f, 3e38f});
  w.React({{3, 2}, {3, 2}, {1, 0}});  // O=C, H-H
  for (int touch = 0; touch < 2; ++touch) {
    SCOPED_TRACE(touch);
    ClearFloatFaults();
    w.React({{3, 0}});
    EXPECT_EQ(w.BondsBetween(3, 0), 0);
    EXPECT_THROW(RaiseFloatFaults(), EFloatFault);
  }
  ClearFloatFaults();
}

// A C with Redux -4000 doubly bonded to an O with Redux 5000 leaves the O no exchange
// scoring above -1000; the H of an H-H still scores far above 1000 towards the O.
TEST_F(BondingTest, NoSlotOfferedMeansNoBond) {
  w.Build({2, 1, 0, 1}, Reduxes{0.2f, -4000, -0.1f, 5000});
  w.React({{3, 2}, {3, 2}, {1, 0}});
  const TSlotOffer offerO = FindBondSlot(w[3], w[0]);
  EXPECT_EQ(offerO.Slot, -1);
  EXPECT_FALSE(offerO.Free);
  EXPECT_EQ(offerO.Score, -1000);
  EXPECT_GT(FindBondSlot(w[0], w[3]).Score, 1000);

  const Census before = w.Census();
  const auto bonds = [&] {
    std::vector<std::array<TAtom*, BondSlots>> all;
    for (const TAtom& atom : w.Grid().Atoms) all.push_back(atom.Bonds());
    return all;
  };
  const auto bondsBefore = bonds();
  w.React({{3, 0}, {0, 3}});
  EXPECT_EQ(bonds(), bondsBefore);
  EXPECT_EQ(w.Census(), before);
}

// A full atom's offer weighs each slot; slots holding equal Redux values grow the balance
// alike, so only the first of them can be the best. Here the O's Redux is exactly zero and
// the C holds it once, before or after three H atoms: towards a fourth H the O's slot is
// the best (the C's balance is -0.2: giving up the O grows it to -0.4, an H leaves it).
TEST_F(BondingTest, OfferWeighsEverySlotOfARunOfEqualPartners) {
  for (const bool oxygenFirst : {true, false}) {
    SCOPED_TRACE(oxygenFirst ? "O in slot 0" : "O in slot 3");
    w.Build({4, 1, 0, 1}, Reduxes{0.2f, 0.1f, -0.1f, 0.0f});
    if (oxygenFirst) w.React({{4, 5}});
    w.React({{4, 0}, {4, 1}, {4, 2}});
    if (!oxygenFirst) w.React({{4, 5}});
    const TSlotOffer offer = FindBondSlot(w[4], w[3]);
    EXPECT_EQ(offer.Slot, oxygenFirst ? 0 : 3);
    EXPECT_FALSE(offer.Free);
    EXPECT_GT(offer.Score, 0.19f);
  }
}

// 2 x 3e38 does not fit a float: the first touch of the two O atoms overflows.
TEST_F(BondingTest, OverflowingBalanceEndsTheStepWithAFault) {
  w.Build({0, 0, 0, 2}, Reduxes{0.2f, 0.1f, -0.1f, 3e38f});
  w.Place(0, 300, 300);
  w.Place(1, 310, 300);
  try {
    w.Grid().Step();
    ADD_FAILURE() << "no fault";
  } catch (const EFloatFault& fault) {
    EXPECT_STREQ(fault.what(), "Floating point overflow");
  }
  // The fault is not carried into the next world's steps.
  w.Build(DefaultCounts);
  EXPECT_NO_THROW(w.Grid().Step());
}

// Each broken world is named for what is broken: a bond check that missed its case would
// still see the rings disagree with the bonds, and report that instead.
TEST_F(BondingTest, BrokenWorldsAreDetected) {
  struct Case { const char* what; void (*breakIt)(SimWorld&); const char* found; };
  // Atoms 0-2 H, 3 C, 4 N, 5 O; H0-O5-H1 is a molecule, the rest are alone.
  const Case cases[] = {
      {"one-sided bond", [](SimWorld& s) { s[3].SetBond(0, &s[2]); },
       "atom 3 and atom 2 hold each other in unequal numbers of slots"},
      {"bonded twice on one side, once on the other", [](SimWorld& s) {
         s[3].SetBond(0, &s[4]);
         s[3].SetBond(1, &s[4]);
         s[4].SetBond(0, &s[3]);
         s[3].SetNextInMolecule(&s[4]);
         s[4].SetNextInMolecule(&s[3]);
       }, "atom 3 and atom 4 hold each other in unequal numbers of slots"},
      {"bond to itself", [](SimWorld& s) { s[4].SetBond(0, &s[4]); },
       "atom 4 is bonded to itself"},
      // An H has valence 1: slot 1 is the slot numbered Valence, the first beyond it.
      {"slot numbered Valence", [](SimWorld& s) {
         s[2].SetBond(1, &s[4]);
         s[4].SetBond(0, &s[2]);
         s[2].SetNextInMolecule(&s[4]);
         s[4].SetNextInMolecule(&s[2]);
       }, "atom 2 holds a bond in slot 1 beyond its valence"},
      {"ring skips an atom", [](SimWorld& s) {
         s[0].SetNextInMolecule(&s[5]);
         s[5].SetNextInMolecule(&s[0]);
         s[1].SetNextInMolecule(&s[1]);
       }, "the ring of atom 0 holds 2 atoms of a molecule of 3"},
      {"ring takes in a lone atom", [](SimWorld& s) {
         s[3].SetNextInMolecule(s[0].NextInMolecule());
         s[0].SetNextInMolecule(&s[3]);
       }, "the ring of atom 0 reaches atom 3, which is not bonded to its molecule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.Build({3, 1, 1, 1});
    w.React({{5, 0}, {5, 1}});
    ASSERT_EQ(FindBrokenInvariant(w.Grid()), std::nullopt);
    c.breakIt(w);
    EXPECT_EQ(FindBrokenInvariant(w.Grid()), c.found);
  }
}

}  // namespace
