// Rebuilding molecule rings after a bond changed: the pool of atoms waiting for a ring and
// the depth-first gathering that threads them. Used by React only. Atoms are named by
// their list positions, and what is read lives in compact arrays (TAtomLinks and the
// marks here).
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
// Membership is a mark per atom of the world, so adding without duplicates, looking up and
// removing take constant time; a removal leaves a hole that taking the last entry skips,
// so the order of the remaining atoms is kept. One more mark than atoms, never set, stands
// for a free slot.
class TRegroupPool {
public:
  explicit TRegroupPool(std::size_t atoms);

  std::int32_t FreeSlot() const { return free_; }
  // Called on an empty pool only, so no atom is left marked.
  void Clear() { count_ = 0; }
  void AddUnique(std::int32_t atom) {
    std::uint8_t& mark = marks_[static_cast<std::size_t>(atom)];
    entries_[count_] = atom;
    count_ += 1 - mark;
    waiting_ += 1 - mark;
    mark = 1;
  }
  // Takes the atom out of the pool if it is there (FreeSlot() never is); says whether it was.
  bool Contains(std::int32_t atom) const { return marks_[static_cast<std::size_t>(atom)] != 0; }
  bool TakeOut(std::int32_t atom) {
    std::uint8_t& mark = marks_[static_cast<std::size_t>(atom)];
    const bool taken = mark != 0;
    mark = 0;
    waiting_ -= taken;
    return taken;
  }
  bool Empty() const { return waiting_ == 0; }
  std::int32_t TakeLast() {
    while (!Contains(entries_[count_ - 1])) --count_;
    const std::int32_t atom = entries_[--count_];
    TakeOut(atom);
    return atom;
  }

private:
  std::int32_t free_;
  std::vector<std::uint8_t> marks_;
  // Room for every atom, filled up to count_.
  std::vector<std::int32_t> entries_;
  std::size_t count_ = 0;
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
  // Adds the atoms of a ring to the pool, in ring order from start.
  void AddRing(std::int32_t start);
  void GatherMolecule(std::int32_t first);
  // Takes the atom's partners still in the pool, in slot order, into the ring right behind
  // it and onto the stack of size entries; returns the new size.
  std::size_t TakePartners(std::int32_t atom, std::int32_t* stack, std::size_t size);

  const TAtomList& atoms_;
  // The list's arrays; they never move once the atoms are made.
  std::int32_t* next_;
  const TBondSlots* slots_;
  TRegroupPool pool_;
  // The atoms whose partners are yet to be taken: room for every atom.
  std::vector<std::int32_t> gatherStack_;
};
