#include "Invariants.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

std::string Name(const TGrid& grid, const TAtom& atom) {
  return "atom " + std::to_string(grid.IndexOf(atom));
}

int SlotsHolding(const TAtom& atom, const TAtom& partner) {
  const std::array<TAtom*, BondSlots> bonds = atom.Bonds();
  return static_cast<int>(std::count(bonds.begin(), bonds.end(), &partner));
}

std::optional<std::string> FindBrokenBond(const TGrid& grid) {
  for (const TAtom& atom : grid.Atoms) {
    for (int i = 0; i < BondSlots; ++i) {
      const TAtom* partner = atom.Bond(i);
      if (partner == nullptr) continue;
      if (i >= atom.Valence())
        return Name(grid, atom) + " holds a bond in slot " + std::to_string(i) +
               " beyond its valence";
      if (partner == &atom) return Name(grid, atom) + " is bonded to itself";
      if (SlotsHolding(atom, *partner) != SlotsHolding(*partner, atom))
        return Name(grid, atom) + " and " + Name(grid, *partner) +
               " hold each other in unequal numbers of slots";
    }
  }
  return std::nullopt;
}

// Union-find over the bonds: the connected components.
std::vector<std::size_t> Components(const TGrid& grid) {
  std::vector<std::size_t> parent(grid.Atoms.Count());
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const TAtom& atom : grid.Atoms)
    for (const TAtom* partner : atom.Bonds())
      if (partner != nullptr) parent[root(grid.IndexOf(atom))] = root(grid.IndexOf(*partner));
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = root(i);
  return parent;
}

}  // namespace

std::optional<std::string> FindBrokenInvariant(const TGrid& grid) {
  if (auto broken = FindBrokenBond(grid)) return broken;

  const std::size_t n = grid.Atoms.Count();
  const std::vector<std::size_t> component = Components(grid);
  std::vector<std::size_t> componentSize(n, 0);
  for (std::size_t c : component) ++componentSize[c];

  constexpr std::size_t Unseen = static_cast<std::size_t>(-1);
  std::vector<std::size_t> ring(n, Unseen);
  for (std::size_t start = 0; start < n; ++start) {
    if (ring[start] != Unseen) continue;
    const TAtom* first = &grid.Atoms.Items(start);
    std::size_t size = 0;
    const TAtom* atom = first;
    do {
      const std::size_t i = grid.IndexOf(*atom);
      if (ring[i] != Unseen)
        return "the ring of " + Name(grid, *first) + " reaches " + Name(grid, *atom) +
               " twice or joins another ring";
      if (component[i] != component[start])
        return "the ring of " + Name(grid, *first) + " reaches " + Name(grid, *atom) +
               ", which is not bonded to its molecule";
      ring[i] = start;
      ++size;
      atom = atom->NextInMolecule();
    } while (atom != first);
    if (size != componentSize[component[start]])
      return "the ring of " + Name(grid, *first) + " holds " + std::to_string(size) +
             " atoms of a molecule of " + std::to_string(componentSize[component[start]]);
  }
  return std::nullopt;
}
