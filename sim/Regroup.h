// Rebuilding molecule rings after a bond changed: the pool of atoms waiting for a ring and
// the depth-first gathering that threads them. Used by React only. Atoms are named by
// their list positions, and every mark lives in the links (TAtomLinks), so a regrouping
// touches 32 bytes an atom.
#pragma once

#include <cstdint>
#include <vector>

#include "uGrid.h"

// The atoms of one regrouping still waiting for a ring, in the order they were added.
// Membership is the Pooled mark of each atom's links, so adding without duplicates,
// looking up and removing take constant time; a removal leaves a hole that taking the
// last entry skips, so the order of the remaining atoms is kept.
class TRegroupPool {
public:
  explicit TRegroupPool(TAtomList& atoms);

  // Called on an empty pool only, so no atom is left marked.
  void Clear() { entries_.clear(); }
  void AddUnique(std::int32_t atom) {
    bool& pooled = links_[atom].Pooled;
    if (pooled) return;
    pooled = true;
    entries_.push_back(atom);
    ++waiting_;
  }
  bool Contains(std::int32_t atom) const { return links_[atom].Pooled; }
  void Remove(std::int32_t atom) {
    links_[atom].Pooled = false;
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
  // The list's links; they never move once the atoms are made.
  TAtomLinks* links_;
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
  TAtomLinks* links_;
  TRegroupPool pool_;
  // The atoms whose partners are yet to be taken.
  std::vector<std::int32_t> gatherStack_;
};
