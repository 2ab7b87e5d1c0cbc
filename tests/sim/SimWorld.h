// A small world built by hand for one scenario. Building always starts from the built-in
// table and a fresh random source, so a scenario never depends on the tests run before it.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Arithmetic.h"
#include "Census.h"
#include "SettingsTable.h"
#include "uGrid.h"

// Element indexes in table (and list) order.
enum Element { H, C, N, O };

using Counts = std::array<int, ElementCount>;
using Reduxes = std::array<float, ElementCount>;

inline constexpr Counts DefaultCounts = {32, 4, 3, 6};

// A stored float to the bit, the sign of a zero included: where a value is defined
// exactly, tests compare these rather than allow an ulp or two.
inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The seven velocity components a new atom can get, as stored.
inline float Thirds(int k) { return ToSingle(static_cast<Ext>(k) / 3); }

// Resets both globals a world reads, then writes the settings of this run.
inline void ResetSettings(const Counts& counts = DefaultCounts,
                          const std::optional<Reduxes>& redux = std::nullopt) {
  AtomModels = BuiltInAtomModels;
  RandomState = 0;
  for (std::size_t i = 0; i < ElementCount; ++i) {
    AtomModels[i].Number = counts[i];
    if (redux) AtomModels[i].Redux = (*redux)[i];
  }
}

inline std::unique_ptr<TGrid> MakeWorld(const Counts& counts = DefaultCounts,
                                        const std::optional<Reduxes>& redux = std::nullopt) {
  Reduxes reduxes;
  for (std::size_t i = 0; i < ElementCount; ++i) reduxes[i] = BuiltInAtomModels[i].Redux;
  return BuildWorld(TableOf(counts, redux.value_or(reduxes)));
}

class SimWorld {
public:
  TGrid& Build(const Counts& counts, const std::optional<Reduxes>& redux = std::nullopt) {
    grid_ = MakeWorld(counts, redux);
    return *grid_;
  }
  TGrid& Grid() { return *grid_; }
  TAtom& operator[](std::size_t index) { return grid_->Atoms.Items(index); }

  // Puts atom `index` where the scenario wants it.
  TAtom& Place(std::size_t index, float x, float y, float vx = 0, float vy = 0) {
    TAtom& atom = (*this)[index];
    atom.X = x;
    atom.Y = y;
    atom.VX = vx;
    atom.VY = vy;
    return atom;
  }
  // Bonds pairs the way a touch would, so rings stay consistent.
  void React(const std::vector<std::pair<int, int>>& touches) {
    for (const auto& [p, q] : touches) (*this)[p].React((*this)[q]);
  }
  // The ring from atom `index` as list positions, starting with that atom.
  std::vector<std::size_t> Ring(std::size_t index) {
    std::vector<std::size_t> ring;
    const TAtom* start = &(*this)[index];
    const TAtom* atom = start;
    do {
      ring.push_back(grid_->IndexOf(*atom));
      atom = atom->NextInMolecule();
    } while (atom != start && ring.size() <= grid_->Atoms.Count());
    return ring;
  }
  // The list positions held in each bond slot of atom `index`, -1 for a free slot.
  std::array<int, BondSlots> Partners(std::size_t index) {
    std::array<int, BondSlots> partners{};
    for (int i = 0; i < BondSlots; ++i) {
      const TAtom* partner = (*this)[index].Bond(i);
      partners[i] = partner == nullptr ? -1 : static_cast<int>(grid_->IndexOf(*partner));
    }
    return partners;
  }
  int BondsBetween(std::size_t a, std::size_t b) {
    int count = 0;
    for (const TAtom* partner : (*this)[a].Bonds()) count += partner == &(*this)[b];
    return count;
  }
  std::vector<std::pair<std::string, int>> Census() {
    std::vector<std::pair<std::string, int>> census;
    for (const TFormulaCount& entry : TakeCensus(*grid_))
      census.emplace_back(entry.Formula, entry.Count);
    return census;
  }

private:
  std::unique_ptr<TGrid> grid_;
};

// Every test that builds a world starts from the built-in table and RandomState 0, and
// leaves them so for whatever runs next.
class SimTest : public ::testing::Test {
protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
  SimWorld w;
};

template <class Param>
class SimTestP : public ::testing::TestWithParam<Param> {
protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
  SimWorld w;
};
