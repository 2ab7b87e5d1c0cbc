// Element objects, atoms, the two lists, and the census by formula.
#include <stdexcept>

#include "SimWorld.h"

namespace {

using ElementsTest = SimTest;

TEST_F(ElementsTest, FreshAtomIsItsOwnMoleculeWithEverythingZero) {
  TGrid& grid = w.Build({0, 0, 0, 0});
  TAtom atom(&grid);
  EXPECT_EQ(atom.X, 0);
  EXPECT_EQ(atom.Y, 0);
  EXPECT_EQ(atom.VX, 0);
  EXPECT_EQ(atom.VY, 0);
  EXPECT_EQ(atom.CellX, 0);
  EXPECT_EQ(atom.CellY, 0);
  EXPECT_EQ(atom.AtomType(), nullptr);
  EXPECT_EQ(atom.Radius(), 0);
  EXPECT_EQ(atom.Grid, &grid);

  // Ring and bonds are kept by the list an atom is added to.
  TAtom& added = w.Build({1, 0, 0, 0}).Atoms.Items(0);
  EXPECT_EQ(added.NextInMolecule(), &added);
  EXPECT_EQ(added.NextInMolecule()->NextInMolecule(), &added);
  for (const TAtom* slot : added.Bonds()) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(added.Valence(), 1);
  EXPECT_EQ(added.Radius(), 6);
}

// The list owns its atoms and never moves them: bonds and rings hold plain references.
TEST_F(ElementsTest, AtomListKeepsItsAtomsInPlaceAndKnowsOnlyItsOwn) {
  TGrid& grid = w.Build({3, 0, 0, 0});
  const std::unique_ptr<TGrid> other = MakeWorld({1, 0, 0, 0});

  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(grid.IndexOf(w[i]), i);
  EXPECT_THROW(grid.IndexOf(other->Atoms.Items(0)), std::out_of_range);
  TAtom stray(&grid);
  EXPECT_THROW(grid.IndexOf(stray), std::out_of_range);

  // The room is taken once; growing beyond it would move every atom.
  const TAtom* first = &grid.Atoms.Items(0);
  EXPECT_THROW(grid.Atoms.Add(&grid), std::length_error);
  EXPECT_THROW(grid.Atoms.Reserve(10), std::logic_error);
  EXPECT_EQ(&grid.Atoms.Items(0), first);
  EXPECT_EQ(grid.Atoms.Count(), 3u);
}

TEST_F(ElementsTest, AddTypeAppendsTheORowAfterTheExistingTypes) {
  TAtomTypeList types;
  const TAtomModel& h = BuiltInAtomModels[H];
  types.AddType(h.Symbol, h.Valence, h.Color, h.Redux, h.Radius, h.Number);
  const TAtomModel& o = BuiltInAtomModels[O];
  types.AddType(o.Symbol, o.Valence, o.Color, o.Redux, o.Radius, o.Number);

  ASSERT_EQ(types.Count(), 2u);
  EXPECT_EQ(types.Items(0).Symbol, "H");
  const TAtomType& added = types.Items(1);
  EXPECT_EQ(added.Valence, 2);
  EXPECT_EQ(added.Color, 0x000000FFu);
  EXPECT_EQ(added.Redux, -0.3f);
  EXPECT_EQ(added.Radius, 16.0f);
  EXPECT_EQ(added.Number, 6);
  EXPECT_EQ(added.Symbol, "O");
}

TEST_F(ElementsTest, ItemsOutsideTheListThrow) {
  TGrid& grid = w.Build({2, 0, 0, 0});
  EXPECT_THROW(grid.AtomTypes.Items(4), std::out_of_range);
  EXPECT_THROW(grid.Atoms.Items(2), std::out_of_range);
  EXPECT_THROW(grid.Atoms.Items(static_cast<std::size_t>(-1)), std::out_of_range);
  const TAtomList empty;
  EXPECT_THROW(empty.Items(0), std::out_of_range);
  EXPECT_NO_THROW(grid.Atoms.Items(1));
}

TEST(HillFormula, CarbonThenHydrogenThenAlphabetical) {
  struct Case {
    std::vector<std::pair<std::string, int>> symbols;
    const char* formula;
  };
  const Case cases[] = {
      {{{"H", 4}, {"C", 1}}, "CH4"},
      {{{"O", 1}, {"H", 2}}, "H2O"},
      {{{"H", 2}}, "H2"},
      {{{"O", 1}, {"N", 1}, {"H", 1}}, "HNO"},
      {{{"O", 2}}, "O2"},
      {{{"N", 3}, {"H", 5}, {"C", 2}}, "C2H5N3"},
      {{{"O", 2}, {"C", 1}}, "CO2"},
      // Without carbon, hydrogen has no precedence of its own.
      {{{"N", 1}, {"H", 3}}, "H3N"},
      {{{"N", 1}}, "N"},
  };
  for (const Case& c : cases) EXPECT_EQ(HillFormula(c.symbols), c.formula);
}

TEST_F(ElementsTest, CensusCountsEachRingOnceByFormula) {
  // Atoms 0-3 H, 4 C, 5 and 6 O.
  w.Build({4, 1, 0, 2});
  w.React({{5, 0}, {5, 1}, {4, 6}, {6, 4}});
  const std::vector<std::pair<std::string, int>> expected = {
      {"CO", 1}, {"H", 2}, {"H2O", 1}};
  EXPECT_EQ(w.Census(), expected);
}

// Most molecules first; formulas of equal counts keep the census order (by formula), so
// the readout's lines do not trade places from one frame to the next.
TEST(MostCommon, MostFirstAndEqualCountsInCensusOrder) {
  const std::vector<TFormulaCount> census = {{"CH4", 2}, {"H", 5}, {"H2", 2}, {"H2O", 5}, {"O2", 1}};
  auto formulas = [](const std::vector<TFormulaCount>& entries) {
    std::vector<std::string> names;
    for (const TFormulaCount& entry : entries) names.push_back(entry.Formula);
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(formulas(MostCommon(census, 10)), (Names{"H", "H2O", "CH4", "H2", "O2"}));
  EXPECT_EQ(formulas(MostCommon(census, 3)), (Names{"H", "H2O", "CH4"}));
  EXPECT_EQ(formulas(MostCommon(census, 0)), Names{});
}

}  // namespace
