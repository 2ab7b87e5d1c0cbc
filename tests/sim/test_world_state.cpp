// A world taken as a state and built back goes on exactly as the world it was taken from,
// and a state no world could be in builds nothing.
#include <cmath>
#include <functional>
#include <tuple>
#include <cstring>
#include <limits>

#include "SimWorld.h"
#include "StateDigest.h"
#include "WorldState.h"

namespace {

using WorldStateTest = SimTest;

// Every atom's whole state, to the bit.
std::vector<std::uint32_t> Words(const TWorldState& state) {
  std::vector<std::uint32_t> words;
  for (const TAtomState& atom : state.Atoms) {
    for (const float value : {atom.X, atom.Y, atom.VX, atom.VY}) words.push_back(Bits(value));
    for (const std::int32_t value : {atom.CellX, atom.CellY, atom.Next, std::int32_t{atom.Element}})
      words.push_back(static_cast<std::uint32_t>(value));
    for (const std::int32_t partner : atom.Bonds) words.push_back(static_cast<std::uint32_t>(partner));
  }
  return words;
}

// Each cell's atom as a list position, -1 for an empty cell.
std::vector<std::int64_t> IndexOf(const TGrid& grid) {
  std::vector<std::int64_t> cells;
  for (const auto& column : grid.Cells)
    for (const TAtom* atom : column)
      cells.push_back(atom == nullptr ? -1 : static_cast<std::int64_t>(grid.IndexOf(*atom)));
  return cells;
}

TEST_F(WorldStateTest, ARestoredWorldGoesOnAsTheOneItWasTakenFrom) {
  struct Case {
    Counts counts;
    int before, after;
  };
  // The last is large enough for the disc copies of the index.
  const Case cases[] = {{DefaultCounts, 500, 1500}, {{200, 40, 30, 60}, 500, 1500},
                        {{600, 100, 80, 120}, 60, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counts[0] << " H, after " << c.before << " steps");
    TGrid& original = w.Build(c.counts);
    for (int step = 0; step < c.before; ++step) original.Step();
    const TWorldState state = StateOf(original);
    // A later world of the same process would draw where this one's creation stopped.
    EXPECT_EQ(state.RandomState, RandomState);

    const TGrid restored(state);
    EXPECT_EQ(Words(StateOf(restored)), Words(state));
    EXPECT_EQ(IndexOf(restored), IndexOf(original));
    for (std::size_t e = 0; e < ElementCount; ++e) {
      const TAtomType& type = restored.AtomTypes.Items(e);
      const TAtomModel& model = state.Elements[e];
      EXPECT_EQ(std::tie(type.Symbol, type.Valence, type.Color, type.Number),
                std::tie(model.Symbol, model.Valence, model.Color, model.Number));
      EXPECT_EQ(Bits(type.Redux), Bits(model.Redux));
      EXPECT_EQ(Bits(type.Radius), Bits(model.Radius));
    }

    // The original keeps its memo of declined touches; the restored world starts without.
    TGrid& resumed = const_cast<TGrid&>(restored);
    for (int step = 1; step <= c.after; ++step) {
      original.Step();
      resumed.Step();
      ASSERT_EQ(StateDigest(resumed), StateDigest(original)) << "step " << c.before + step;
    }
  }
}

TEST_F(WorldStateTest, AStateNoWorldCouldBeInBuildsNothing) {
  TGrid& grid = w.Build(DefaultCounts);
  for (int step = 0; step < 400; ++step) grid.Step();
  const TWorldState sound = StateOf(grid);
  // Two bonded atoms, one of them an H (valence 1), and an atom of another molecule.
  std::size_t h = 0;
  while (sound.Atoms[h].Bonds[0] == NoAtom) ++h;
  ASSERT_LT(h, 32u) << "no H bonded after 400 steps";
  const auto partner = static_cast<std::size_t>(sound.Atoms[h].Bonds[0]);
  std::size_t alone = 0;
  while (sound.Atoms[alone].Next != static_cast<std::int32_t>(alone)) ++alone;
  const auto count = static_cast<std::int32_t>(sound.Atoms.size());

  struct Case {
    const char* what;
    std::function<void(TWorldState&)> spoil;
    const char* says;
  };
  const Case cases[] = {
      {"ring beyond the list", [&](auto& s) { s.Atoms[3].Next = count; }, "does not exist"},
      {"partner beyond the list", [&](auto& s) { s.Atoms[3].Bonds[0] = count; }, "does not exist"},
      {"negative partner", [&](auto& s) { s.Atoms[3].Bonds[0] = -2; }, "does not exist"},
      {"element out of place", [&](auto& s) { s.Atoms[0].Element = O; }, "element"},
      {"element beyond the table", [&](auto& s) { s.Atoms[44].Element = 4; }, "element"},
      {"an atom fewer", [&](auto& s) { s.Atoms.pop_back(); }, "44 atoms"},
      {"count of the table", [&](auto& s) { s.Elements[H].Number = 31; }, "44"},
      {"too many atoms", [&](auto& s) { s.Elements[H].Number = MaxAtoms; }, "Too many atoms"},
      {"valence beyond the slots", [&](auto& s) { s.Elements[C].Valence = 6; }, "valence"},
      {"NaN position", [&](auto& s) { s.Atoms[5].X = std::nanf(""); }, "not finite"},
      {"infinite velocity",
       [&](auto& s) { s.Atoms[5].VY = -std::numeric_limits<float>::infinity(); }, "not finite"},
      {"bond held by one side", [&](auto& s) { s.Atoms[partner].Bonds = {-1, -1, -1, -1, -1}; },
       "unequal"},
      {"bond beyond the valence",
       [&](auto& s) {
         s.Atoms[h].Bonds[1] = static_cast<std::int32_t>(alone);
         s.Atoms[alone].Bonds[0] = static_cast<std::int32_t>(h);
       },
       "beyond its valence"},
      {"ring through another molecule", [&](auto& s) { std::swap(s.Atoms[h].Next, s.Atoms[alone].Next); },
       "ring"},
  };
  for (const Case& c : cases) {
    TWorldState state = sound;
    c.spoil(state);
    AtomModels[0].Redux = 7;
    RandomState = 12345;
    try {
      BuildWorld(state);
      ADD_FAILURE() << c.what << ": built";
    } catch (const EWorldStateError& refused) {
      EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos)
          << c.what << ": " << refused.what();
    }
    // Nothing of the world it would have been is left behind.
    EXPECT_EQ(AtomModels[0].Redux, 7) << c.what;
    EXPECT_EQ(RandomState, 12345u) << c.what;
  }
  // And the sound state builds, with its table and random source.
  BuildWorld(sound);
  EXPECT_EQ(RandomState, sound.RandomState);
  EXPECT_EQ(Bits(AtomModels[0].Redux), Bits(sound.Elements[0].Redux));
}

}  // namespace
