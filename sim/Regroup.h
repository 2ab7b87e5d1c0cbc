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

// Whether an atom waits in the pool. Not a character type, so that the compiler knows that
// setting one changes no other value.
enum class TPoolMark : std::uint8_t { Out, In };

// The atoms of one regrouping still waiting for a ring, in the order they were added.
// Membership is a mark per atom of the world, so adding without duplicates, looking up and
// removing take constant time; a removal leaves a hole that taking the last entry skips,
// so the order of the remaining atoms is kept.
class TRegroupPool {
public:
  explicit TRegroupPool(std::size_t atoms);

  // Called on an empty pool only, so no atom is left marked.
  void Clear() { count_ = 0; }
  void AddUnique(std::int32_t atom) {
    TPoolMark& mark = marks_[static_cast<std::size_t>(atom)];
    const std::size_t added = mark == TPoolMark::Out ? 1 : 0;
    entries_[count_] = atom;
    count_ += added;
    waiting_ += added;
    mark = TPoolMark::In;
  }
  bool Contains(std::int32_t atom) const {
    return marks_[static_cast<std::size_t>(atom)] == TPoolMark::In;
  }
  bool Empty() const { return waiting_ == 0; }
  std::int32_t TakeLast() {
    while (!Contains(entries_[count_ - 1])) --count_;
    const std::int32_t atom = entries_[--count_];
    marks_[static_cast<std::size_t>(atom)] = TPoolMark::Out;
    --waiting_;
    return atom;
  }

  // For the gathering, which takes atoms out itself: the marks, and how many wait.
  TPoolMark* Marks() { return marks_.data(); }
  std::size_t Waiting() const { return waiting_; }
  void SetWaiting(std::size_t waiting) { waiting_ = waiting; }

private:
  std::vector<TPoolMark> marks_;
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

  const TAtomList& atoms_;
  // The list's arrays; they never move once the atoms are made.
  std::int32_t* next_;
  const TBondSlots* slots_;
  TRegroupPool pool_;
  // The atoms whose partners are yet to be taken: room for every atom.
  std::vector<std::int32_t> gatherStack_;
};
