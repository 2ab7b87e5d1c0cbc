// Rebuilding molecule rings after a bond changed: the pool of atoms waiting for a ring and
// the depth-first gathering that threads them. Used by React only. Atoms are named by
// their list positions and everything read lives in the compact arrays of TAtomLinks.
#pragma once

#include <cstdint>
#include <vector>

#include "uGrid.h"

// A hint to the cache, where the compiler offers one.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}

// The atoms of one regrouping still waiting for a ring, in the order they were added.
// Membership is the Pooled mark of each atom, so adding without duplicates,
// looking up and removing take constant time; a removal leaves a hole that taking the
// last entry skips, so the order of the remaining atoms is kept.
class TRegroupPool {
public:
  explicit TRegroupPool(TAtomList& atoms);

  // Called on an empty pool only, so no atom is left marked.
  void Clear() { entries_.clear(); }
  void AddUnique(std::int32_t atom) {
    std::uint8_t& pooled = pooled_[atom];
    if (pooled) return;
    pooled = 1;
    entries_.push_back(atom);
    ++waiting_;
  }
  bool Contains(std::int32_t atom) const { return pooled_[atom] != 0; }
  void Remove(std::int32_t atom) {
    pooled_[atom] = 0;
    --waiting_;
  }
  bool Empty() const { return waiting_ == 0; }
  std::int32_t TakeLast() {
    while (!Contains(entries_.back())) entries_.pop_back();
    const std::int32_t atom = entries_.back();
    entries_.pop_back();
    Remove(atom);
    return atom;
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

private:
  // The list's marks; they never move once the atoms are made.
  std::uint8_t* pooled_;
  std::vector<std::int32_t> entries_;
  std::size_t waiting_ = 0;
};

// Everything a regrouping needs, allocated once for the whole world.
class TMoleculeRegroup {
public:
  explicit TMoleculeRegroup(TAtomList& atoms);

  // Rebuilds the rings of every atom of P's and Q's molecules as they stood before the
  // bond; between them they hold every atom whose bonds just changed.
  void Regroup(TAtom& p, TAtom& q);

private:
  void GatherMolecule(std::int32_t first);

  const TAtomList& atoms_;
  // The list's arrays; they never move once the atoms are made.
  std::int32_t* next_;
  const TBondSlots* slots_;
  TRegroupPool pool_;
  // The atoms whose partners are yet to be taken.
  std::vector<std::int32_t> gatherStack_;
};
