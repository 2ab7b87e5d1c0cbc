// Rebuilding molecule rings: the pool of one regrouping and the depth-first gathering.
#include "Regroup.h"

#include <algorithm>

// One entry more than atoms: adding writes its atom before it knows whether to count it.
TRegroupPool::TRegroupPool(std::size_t atoms)
    : marks_(atoms, TPoolMark::Out), entries_(atoms + 1) {}

TMoleculeRegroup::TMoleculeRegroup(TAtomList& atoms)
    : atoms_(atoms),
      next_(atoms.Links().Next.data()),
      slots_(atoms.Links().Bonds.data()),
      pool_(atoms.Count()),
      gatherStack_(atoms.Count() + BondSlots) {}

void TMoleculeRegroup::Regroup(TAtom& p, TAtom& q) {
  pool_.Clear();
  AddRing(atoms_.PositionOf(p));
  // Q's ring is P's when Q is already in: walking it again would add nothing.
  if (!pool_.Contains(atoms_.PositionOf(q))) AddRing(atoms_.PositionOf(q));

  // Each pass builds one whole ring, from the atom last in the pool.
  while (!pool_.Empty()) GatherMolecule(pool_.TakeLast());
}

void TMoleculeRegroup::AddRing(std::int32_t start) {
  const std::int32_t* const next = next_;
  std::int32_t atom = start;
  do {
    pool_.AddUnique(atom);
    atom = next[atom];
  } while (atom != start);
}

// Builds the ring of the atom's molecule in depth-first pre-order: an atom takes all of
// its partners still in the pool at once, in slot order, splices them into the ring right
// behind itself, and then each of them, first to last, gathers its own. An atom that has
// gathered once finds no partner of its left in the pool, so visiting only the partners
// each atom took gives the same ring as walking every atom again. The explicit stack keeps
// a long chain from nesting as deep as it is long. Only the first atom's ring link needs
// resetting: every other atom of the pool gets its link when it is spliced in.
void TMoleculeRegroup::GatherMolecule(std::int32_t first) {
  std::int32_t* const next = next_;
  const TBondSlots* const slots = slots_;
  TPoolMark* const marks = pool_.Marks();
  std::int32_t* const stack = gatherStack_.data();
  std::size_t waiting = pool_.Waiting();
  std::size_t size = 0;
  next[first] = first;
  stack[size++] = first;
  while (size != 0 && waiting != 0) {
    const std::int32_t atom = stack[--size];
    const std::size_t firstTaken = size;
    const TBondSlots& own = slots[atom];
    std::int32_t last = atom;
    for (int i = 0; i < own.Valence(); ++i) {
      const std::int32_t partner = own.Partner(i);
      if (partner == NoAtom || marks[partner] == TPoolMark::Out) continue;
      marks[partner] = TPoolMark::Out;
      --waiting;
      // Its slots are read soon, though not before its siblings are taken.
      Prefetch(&slots[partner]);
      next[partner] = next[last];
      next[last] = partner;
      last = partner;
      stack[size++] = partner;
    }
    // The partner taken first gathers first.
    std::reverse(stack + firstTaken, stack + size);
  }
  pool_.SetWaiting(waiting);
}
