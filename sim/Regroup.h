// Rebuilding molecule rings after a bond changed: the pool of atoms waiting for a ring and
// the depth-first gathering that threads them. Used by React only.
#pragma once

#include <cstdint>
#include <vector>

#include "uGrid.h"

// The atoms of one regrouping still waiting for a ring, in the order they were added.
// Membership is a mark per atom of the world, so adding without duplicates, looking up and
// removing take constant time; a removal leaves a hole that taking the last entry skips,
// so the order of the remaining atoms is kept.
class TRegroupPool {
public:
  explicit TRegroupPool(const TAtomList& atoms);

  // Called on an empty pool only, so no atom is left marked.
  void Clear() { entries_.clear(); }
  void AddUnique(TAtom& atom) {
    std::uint8_t& mark = Mark(atom);
    if (mark) return;
    mark = 1;
    entries_.push_back(&atom);
    ++waiting_;
  }
  bool Contains(const TAtom& atom) const { return marks_[Position(atom)] != 0; }
  void Remove(TAtom& atom) {
    Mark(atom) = 0;
    --waiting_;
  }
  bool Empty() const { return waiting_ == 0; }
  TAtom& TakeLast() {
    while (!Contains(*entries_.back())) entries_.pop_back();
    TAtom& atom = *entries_.back();
    entries_.pop_back();
    Remove(atom);
    return atom;
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

private:
  // Only atoms of the world the pool was made for ever come here, so no check is needed.
  std::size_t Position(const TAtom& atom) const {
    return static_cast<std::size_t>(&atom - first_);
  }
  std::uint8_t& Mark(const TAtom& atom) { return marks_[Position(atom)]; }

  const TAtom* first_;
  std::vector<std::uint8_t> marks_;
  std::vector<TAtom*> entries_;
  std::size_t waiting_ = 0;
};

// Everything a regrouping needs, allocated once for the whole world.
class TMoleculeRegroup {
public:
  explicit TMoleculeRegroup(const TAtomList& atoms);

  // Rebuilds the rings of every atom of P's and Q's molecules as they stood before the
  // bond; between them they hold every atom whose bonds just changed.
  void Regroup(TAtom& p, TAtom& q);

private:
  void GatherMolecule(TAtom& first);

  TRegroupPool pool_;
  // The atoms whose partners are yet to be taken.
  std::vector<TAtom*> gatherStack_;
};
