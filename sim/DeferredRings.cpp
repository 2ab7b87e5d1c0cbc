// The regrouping of molecule rings, with the ring orders deferred to the end of a span.
#include "DeferredRings.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "Prefetch.h"

namespace {

// The next generation of a set of marks; at the limit the marks are cleared and counting
// starts again, so that no stale mark can pass for a current one.
void NextGeneration(std::uint32_t& generation, std::vector<std::uint32_t>& marks,
                    std::uint32_t limit) {
  if (++generation < limit) return;
  std::fill(marks.begin(), marks.end(), 0);
  generation = 1;
}

// The slots of the atoms a change touched as they were before it, for as long as it lives.
class TBondsBefore {
public:
  TBondsBefore(TBondSlots* slots, const TBondChange& change)
      : slots_(slots), changed_(change.Changed), saved_(change.Before) {
    Swap();
  }
  ~TBondsBefore() { Swap(); }
  TBondsBefore(const TBondsBefore&) = delete;
  TBondsBefore& operator=(const TBondsBefore&) = delete;

private:
  void Swap() {
    for (std::size_t i = 0; i < changed_.size(); ++i)
      if (changed_[i] != NoAtom) std::swap(slots_[changed_[i]], saved_[i]);
  }
  TBondSlots* slots_;
  std::array<std::int32_t, 4> changed_;
  std::array<TBondSlots, 4> saved_;
};

}  // namespace

TDeferredRings::TDeferredRings(TAtomList& atoms)
    : next_(atoms.Links().Next.data()),
      slots_(atoms.Links().Bonds.data()),
      moleculeOf_(atoms.Count(), 0),
      molecules_(atoms.Count()),
      gathered_(atoms.Count(), 0),
      orderAndStack_(atoms.Count()),
      searchMark_(atoms.Count(), 0),
      searchNext_(atoms.Count()) {
  freeMolecules_.reserve(atoms.Count());
  queuedToBuild_.reserve(atoms.Count());
}

void TDeferredRings::OpenSpan() {
  NextGeneration(currentSpan_, moleculeOf_, 1u << (32 - MoleculeBits));
  usedMolecules_ = 0;
  freeMolecules_.clear();
  spanOpen_ = true;
}

void TDeferredRings::CloseSpan() {
  spanOpen_ = false;
  for (const std::int32_t molecule : queuedToBuild_) {
    TMolecule& m = molecules_[static_cast<std::size_t>(molecule)];
    m.QueuedToBuild = false;
    if (!m.Deferred) continue;
    m.Deferred = false;
    StartGathering(m.Root);
    Gather(NoAtom, orderAndStack_.size());
    LinkOrderIntoRing();
  }
  queuedToBuild_.clear();
}

std::int32_t TDeferredRings::MoleculeOf(std::int32_t atom) {
  const auto a = static_cast<std::size_t>(atom);
  if (moleculeOf_[a] >> MoleculeBits == currentSpan_) return KnownMoleculeOf(atom);
  const std::int32_t molecule = NewMolecule(0);
  std::int32_t size = 0;
  std::int32_t member = atom;
  do {
    SetMoleculeOf(member, molecule);
    ++size;
    member = next_[member];
  } while (member != atom);
  molecules_[static_cast<std::size_t>(molecule)].Size = size;
  return molecule;
}

std::int32_t TDeferredRings::NewMolecule(std::int32_t size) {
  std::int32_t molecule;
  if (!freeMolecules_.empty()) {
    molecule = freeMolecules_.back();
    freeMolecules_.pop_back();
  } else {
    molecule = usedMolecules_++;
  }
  TMolecule& m = molecules_[static_cast<std::size_t>(molecule)];
  m.Root = NoAtom;
  m.Size = size;
  m.Deferred = false;
  // QueuedToBuild stays: an entry for this record may still wait for the end of the span.
  return molecule;
}

void TDeferredRings::FreeMolecule(std::int32_t molecule) {
  molecules_[static_cast<std::size_t>(molecule)].Deferred = false;
  freeMolecules_.push_back(molecule);
}

void TDeferredRings::Defer(std::int32_t molecule, std::int32_t root) {
  TMolecule& m = molecules_[static_cast<std::size_t>(molecule)];
  m.Root = root;
  m.Deferred = true;
  if (m.QueuedToBuild) return;
  m.QueuedToBuild = true;
  queuedToBuild_.push_back(molecule);
}

void TDeferredRings::StartGathering(std::int32_t root) {
  NextGeneration(gathering_, gathered_, std::numeric_limits<std::uint32_t>::max());
  GatherAnotherFrom(root);
}

void TDeferredRings::GatherAnotherFrom(std::int32_t root) {
  gathered_[static_cast<std::size_t>(root)] = gathering_;
  stackTop_ = orderAndStack_.size() - 1;
  orderAndStack_[stackTop_] = root;
  orderSize_ = 0;
}

void TDeferredRings::LinkOrderIntoRing() {
  const std::int32_t* const order = orderAndStack_.data();
  for (std::size_t i = 0; i + 1 < orderSize_; ++i) next_[order[i]] = order[i + 1];
  next_[order[orderSize_ - 1]] = order[0];
}

// The definition's gathering, with marks by generation instead of a pool, and without
// recursion: an atom takes all of its partners not yet gathered at once, in slot order, and
// then each of them, first to last, gathers its own, so the order is the depth-first
// pre-order from the root. (An atom that has gathered once finds none of its partners left,
// so visiting only the partners each atom took gives the same order as walking every atom
// again.) The explicit stack keeps a long chain from nesting as deep as it is long. It grows
// down from the back of the order's buffer: an atom is on it at most once, before it joins
// the order, so the two never hold more atoms than the buffer has room for.
void TDeferredRings::Gather(std::int32_t until, std::size_t limit) {
  const std::uint32_t generation = gathering_;
  std::uint32_t* const gathered = gathered_.data();
  std::int32_t* const buffer = orderAndStack_.data();
  const TBondSlots* const slots = slots_;
  const std::size_t bottom = orderAndStack_.size();
  std::size_t top = stackTop_, count = orderSize_;
  const std::size_t end = std::min(bottom, count + limit);
  while (top != bottom && count != end) {
    const std::int32_t atom = buffer[top];
    if (atom == until) break;
    ++top;
    buffer[count++] = atom;
    const std::size_t lastTaken = top;
    const TBondSlots& own = slots[atom];
    for (int i = 0; i < own.Valence(); ++i) {
      const std::int32_t partner = own.Partner(i);
      if (partner == NoAtom || gathered[partner] == generation) continue;
      gathered[partner] = generation;
      Prefetch(&slots[partner]);
      buffer[--top] = partner;
    }
    // The partner taken first on top.
    std::reverse(buffer + top, buffer + lastTaken);
  }
  stackTop_ = top;
  orderSize_ = count;
}

void TDeferredRings::ReadRing(std::int32_t start) {
  std::size_t count = 0;
  std::int32_t member = start;
  do {
    orderAndStack_[count++] = member;
    member = next_[member];
  } while (member != start);
  orderSize_ = count;
}

int TDeferredRings::Joined(int search) const {
  while (searches_[static_cast<std::size_t>(search)].JoinedTo != search)
    search = searches_[static_cast<std::size_t>(search)].JoinedTo;
  return search;
}

void TDeferredRings::FindParts(std::int32_t p, const TBondChange& change) {
  NextGeneration(searchGeneration_, searchMark_, 1u << 30);
  const std::uint32_t generation = searchGeneration_ << 2;
  searchCount_ = 0;
  for (const std::int32_t source : {p, change.GivenUpByP, change.GivenUpByQ}) {
    if (source == NoAtom || searchMark_[static_cast<std::size_t>(source)] >> 2 == searchGeneration_)
      continue;
    const int s = searchCount_++;
    searchMark_[static_cast<std::size_t>(source)] = generation | static_cast<std::uint32_t>(s);
    searchNext_[static_cast<std::size_t>(source)] = NoAtom;
    searches_[static_cast<std::size_t>(s)] = {source, source, source, 1, s, false};
  }
  // Without a bond given up, P, Q and everything bonded to them make one molecule.
  if (searchCount_ == 1) return;

  // The parts are counted again only after a search ended or joined another.
  for (bool changed = true; !(changed && SearchesOver());) {
    changed = false;
    for (int s = 0; s < searchCount_; ++s) {
      TSearch& search = searches_[static_cast<std::size_t>(s)];
      if (search.Cursor == NoAtom) continue;
      const std::int32_t atom = search.Cursor;
      const TBondSlots& own = slots_[atom];
      for (int i = 0; i < own.Valence(); ++i) {
        const std::int32_t partner = own.Partner(i);
        if (partner == NoAtom) continue;
        const std::uint32_t mark = searchMark_[static_cast<std::size_t>(partner)];
        if (mark >> 2 == searchGeneration_) {
          const int mine = Joined(s), theirs = Joined(static_cast<int>(mark & 3));
          if (mine == theirs) continue;
          searches_[static_cast<std::size_t>(std::max(mine, theirs))].JoinedTo = std::min(mine, theirs);
          changed = true;
          continue;
        }
        searchMark_[static_cast<std::size_t>(partner)] = generation | static_cast<std::uint32_t>(s);
        searchNext_[static_cast<std::size_t>(partner)] = NoAtom;
        searchNext_[static_cast<std::size_t>(search.Tail)] = partner;
        search.Tail = partner;
        ++search.Size;
      }
      search.Cursor = searchNext_[static_cast<std::size_t>(atom)];
      if (search.Cursor == NoAtom) changed = true;
    }
  }
}

bool TDeferredRings::SearchesOver() {
  int parts = 0, growing = 0;
  for (int s = 0; s < searchCount_; ++s) {
    if (Joined(s) != s) continue;
    ++parts;
    bool grows = false;
    for (int t = 0; t < searchCount_; ++t)
      if (Joined(t) == s && searches_[static_cast<std::size_t>(t)].Cursor != NoAtom) grows = true;
    searches_[static_cast<std::size_t>(s)].Done = !grows;
    growing += grows ? 1 : 0;
  }
  if (parts == 1) {
    // One molecule after all: no search is a part of its own.
    for (int s = 0; s < searchCount_; ++s) searches_[static_cast<std::size_t>(s)].Done = false;
    return true;
  }
  return growing <= 1;
}

int TDeferredRings::PartOf(std::int32_t atom) const {
  const std::uint32_t mark = searchMark_[static_cast<std::size_t>(atom)];
  if (mark >> 2 != searchGeneration_) return Rest;
  const int part = Joined(static_cast<int>(mark & 3));
  return searches_[static_cast<std::size_t>(part)].Done ? part : Rest;
}

void TDeferredRings::RegroupAfterBond(std::int32_t p, std::int32_t q, const TBondChange& change) {
  if (spanOpen_) return RegroupWithinSpan(p, q, change);
  OpenSpan();
  RegroupWithinSpan(p, q, change);
  CloseSpan();
}

// The definition's regrouping as it stands: the pool is P's ring from P followed by Q's ring
// from Q, and each pass gathers, from the pool's last atom not yet gathered, every atom
// still in it that its bonds reach. The pool holds the molecules the bond changed, so an
// atom is still in it exactly when this regrouping has not gathered it yet.
bool TDeferredRings::RegroupedAtOnce(std::int32_t p, std::int32_t q, const TBondChange& change) {
  if (!AtOnceWithTouched(p, q, change)) return false;
  std::size_t count = 0;
  bool sameMolecule = false;
  for (const std::int32_t start : {p, q}) {
    if (sameMolecule) break;
    std::int32_t member = start;
    do {
      if (count == atOnceUpTo_) return false;
      sameMolecule = sameMolecule || member == q;
      pool_[count++] = member;
      member = next_[member];
    } while (member != start);
  }
  NextGeneration(gathering_, gathered_, std::numeric_limits<std::uint32_t>::max());
  for (std::size_t i = count; i-- != 0;) {
    const std::int32_t root = pool_[i];
    if (gathered_[static_cast<std::size_t>(root)] == gathering_) continue;
    GatherAnotherFrom(root);
    Gather(NoAtom, orderAndStack_.size());
    LinkOrderIntoRing();
  }
  return true;
}

bool TDeferredRings::Touched(std::int32_t atom) const {
  return moleculeOf_[static_cast<std::size_t>(atom)] >> MoleculeBits == currentSpan_;
}

// A touched molecule's size is at hand; an untouched one's is counted along its ring. Every
// atom of a touched molecule is touched, so an untouched atom's molecule is another one.
bool TDeferredRings::AtOnceWithTouched(std::int32_t p, std::int32_t q, const TBondChange& change) {
  const std::array<std::int32_t, 2> ends{p, q};
  std::array<std::int32_t, 2> touched{NoAtom, NoAtom};
  std::size_t atoms = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (!Touched(ends[i])) continue;
    const std::int32_t molecule = KnownMoleculeOf(ends[i]);
    if (i == 1 && touched[0] == molecule) break;
    touched[i] = molecule;
    atoms += static_cast<std::size_t>(molecules_[static_cast<std::size_t>(molecule)].Size);
  }
  if (touched[0] == NoAtom && touched[1] == NoAtom) return true;
  const std::size_t limit = std::min(atOnceUpTo_, TouchedAtOnceUpTo);
  if (atoms > limit) return false;
  for (const std::int32_t end : ends) {
    if (Touched(end)) continue;
    std::int32_t member = end;
    do {
      if (++atoms > limit) return false;
      member = next_[member];
    } while (member != end);
  }
  for (const std::int32_t molecule : touched)
    if (molecule != NoAtom) BuildNow(molecule, change);
  return true;
}

// Every molecule an earlier regrouping of the span left is deferred.
void TDeferredRings::BuildNow(std::int32_t molecule, const TBondChange& change) {
  TMolecule& m = molecules_[static_cast<std::size_t>(molecule)];
  {
    const TBondsBefore before(slots_, change);
    StartGathering(m.Root);
    Gather(NoAtom, orderAndStack_.size());
  }
  LinkOrderIntoRing();
  for (std::size_t i = 0; i < orderSize_; ++i)
    moleculeOf_[static_cast<std::size_t>(orderAndStack_[i])] = 0;
  FreeMolecule(molecule);
}

void TDeferredRings::RegroupWithinSpan(std::int32_t p, std::int32_t q, const TBondChange& change) {
  if (RegroupedAtOnce(p, q, change)) return;
  moleculeP_ = MoleculeOf(p);
  moleculeQ_ = MoleculeOf(q);
  const bool sameMolecule = moleculeP_ == moleculeQ_;
  FindParts(p, change);
  MeasureParts(sameMolecule);

  // Each part's root is its atom last in the pool's order: P's ring from P, then Q's from
  // Q, so Q's is read first, and P's only for the parts it leaves without a root.
  restRoot_ = NoAtom;
  if (!sameMolecule) ScanRing(moleculeQ_, q, false, change);
  if (rootless_ != 0) ScanRing(moleculeP_, p, true, change);
  KeepRest(p, q, sameMolecule, change);
}

void TDeferredRings::MeasureParts(bool sameMolecule) {
  const std::int32_t sizeP = molecules_[static_cast<std::size_t>(moleculeP_)].Size;
  const std::int32_t sizeQ =
      sameMolecule ? 0 : molecules_[static_cast<std::size_t>(moleculeQ_)].Size;
  TPart& rest = parts_[Rest];
  rest = {sizeP + sizeQ, sizeP, false};
  for (int s = 0; s < Searches; ++s) {
    TPart& part = parts_[static_cast<std::size_t>(s)];
    part = {0, 0, true};
    if (s >= searchCount_ || Joined(s) != s || !searches_[static_cast<std::size_t>(s)].Done)
      continue;
    part.HasRoot = false;
    ForEachAtomOf(s, [&](std::int32_t atom) {
      ++part.Size;
      if (KnownMoleculeOf(atom) == moleculeP_) ++part.InP;
    });
    rest.Size -= part.Size;
    rest.InP -= part.InP;
  }
  // Finished searches may hold every atom.
  if (rest.Size == 0) rest.HasRoot = true;
  rootless_ = 0;
  for (const TPart& part : parts_) rootless_ += part.HasRoot ? 0 : 1;
}

void TDeferredRings::GiveRoot(int part, std::int32_t root) {
  parts_[static_cast<std::size_t>(part)].HasRoot = true;
  --rootless_;
  if (part == Rest)
    restRoot_ = root;
  else
    MakeMoleculeOf(part, root);
}

void TDeferredRings::GiveRootsLastFirst(std::size_t from, std::size_t to) {
  for (std::size_t i = to; i != from && rootless_ != 0;) {
    const std::int32_t atom = orderAndStack_[--i];
    const int part = PartOf(atom);
    if (!parts_[static_cast<std::size_t>(part)].HasRoot) GiveRoot(part, atom);
  }
}

// The walk back over the order gathered up to the start stops once no part without a root
// has an atom left before it: a part with none there (often the rest, when the root lies in
// a part cut off) would otherwise walk the whole of it. A finished search's atoms in the
// order are those this gathering marked, less those still on its stack; the rest's are the
// others.
void TDeferredRings::GiveRootsInPrefix() {
  std::array<std::int32_t, Searches + 1> inOrder{};
  std::int32_t ofSearches = 0;
  for (int k = 0; k < Searches; ++k) {
    if (k >= searchCount_ || Joined(k) != k || !searches_[static_cast<std::size_t>(k)].Done)
      continue;
    std::int32_t& count = inOrder[static_cast<std::size_t>(k)];
    ForEachAtomOf(k, [&](std::int32_t atom) {
      count += gathered_[static_cast<std::size_t>(atom)] == gathering_ ? 1 : 0;
    });
  }
  for (std::size_t i = stackTop_; i < orderAndStack_.size(); ++i)
    if (const int part = PartOf(orderAndStack_[i]); part != Rest)
      --inOrder[static_cast<std::size_t>(part)];
  for (int k = 0; k < Searches; ++k) ofSearches += inOrder[static_cast<std::size_t>(k)];
  inOrder[Rest] = static_cast<std::int32_t>(orderSize_) - ofSearches;

  std::int32_t wanted = 0;
  for (std::size_t k = 0; k < parts_.size(); ++k)
    if (!parts_[k].HasRoot) wanted += inOrder[k];
  for (std::size_t i = orderSize_; wanted != 0 && i != 0;) {
    const int part = PartOf(orderAndStack_[--i]);
    if (parts_[static_cast<std::size_t>(part)].HasRoot) continue;
    wanted -= inOrder[static_cast<std::size_t>(part)];
    GiveRoot(part, orderAndStack_[i]);
  }
}

// Read from its start, a ring is the atoms of its order before the start, last first, then
// those from the start on, last first. A deferred ring is gathered up to the start; a part
// with no atom before it has its root among the atoms from the start on, the last of its
// atoms there, so the gathering goes on only until every such part's last atom is seen.
void TDeferredRings::ScanRing(std::int32_t molecule, std::int32_t start, bool isP,
                              const TBondChange& change) {
  const TMolecule& m = molecules_[static_cast<std::size_t>(molecule)];
  if (!m.Deferred) {
    ReadRing(start);
    GiveRootsLastFirst(0, orderSize_);
    return;
  }
  const TBondsBefore before(slots_, change);
  StartGathering(m.Root);
  Gather(start, orderAndStack_.size());
  GiveRootsInPrefix();

  std::array<std::int32_t, Searches + 1> unseen{};
  std::int32_t unseenAtoms = 0;
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    if (parts_[k].HasRoot) continue;
    unseen[k] = isP ? parts_[k].InP : parts_[k].Size - parts_[k].InP;
    unseenAtoms += unseen[k];
  }
  if (unseenAtoms != 0 && GaveRootsAsBlocks(m.Root, unseen)) return;
  // The gathering runs out first only after a wrong count: stopping then leaves a wrong
  // ring, which the ring tests see, rather than a loop without end.
  while (unseenAtoms != 0 && stackTop_ != orderAndStack_.size()) {
    const std::size_t from = orderSize_;
    Gather(NoAtom, 64);
    for (std::size_t i = from; i < orderSize_; ++i) {
      const std::int32_t atom = orderAndStack_[i];
      const int part = PartOf(atom);
      std::int32_t& left = unseen[static_cast<std::size_t>(part)];
      if (left == 0) continue;
      --unseenAtoms;
      if (--left == 0) GiveRoot(part, atom);
    }
  }
}

// A part that the change cut off along one bond, away from the root, is gathered as one run
// of the order: entered through that bond, from the atom beyond it, no atom outside reaches
// any of its atoms but through the one it entered by. So its last atom, its root, is the
// last of a gathering of the part alone from there, which costs the part's size instead of
// the rest of the ring's. Either every part still without a root here is such a part, and
// each gets its root so, or none does.
// A part may also hold atoms of the other molecule, through the new bond, which the slots
// as they were do not have. Then its one bond lies in this ring's molecule: else that
// molecule, joined by bonds as they were, lies wholly in the part, root included. So the
// gathering from its entry stays among the part's atoms of this ring, whose last it gives.
bool TDeferredRings::GaveRootsAsBlocks(std::int32_t root,
                                       const std::array<std::int32_t, Searches + 1>& unseen) {
  std::array<std::int32_t, Searches> entry{}, entered{};
  for (int k = 0; k < Searches; ++k) {
    const TPart& part = parts_[static_cast<std::size_t>(k)];
    if (part.HasRoot || unseen[static_cast<std::size_t>(k)] == 0) continue;
    if (PartOf(root) == k) return false;
    if (!EnteredByOneBond(k, entry[static_cast<std::size_t>(k)],
                          entered[static_cast<std::size_t>(k)]))
      return false;
  }
  if (!parts_[Rest].HasRoot && unseen[Rest] != 0) return false;
  for (int k = 0; k < Searches; ++k) {
    const TPart& part = parts_[static_cast<std::size_t>(k)];
    if (part.HasRoot || unseen[static_cast<std::size_t>(k)] == 0) continue;
    StartGathering(entry[static_cast<std::size_t>(k)]);
    gathered_[static_cast<std::size_t>(entered[static_cast<std::size_t>(k)])] = gathering_;
    Gather(NoAtom, orderAndStack_.size());
    GiveRoot(k, orderAndStack_[orderSize_ - 1]);
  }
  return true;
}

bool TDeferredRings::EnteredByOneBond(int part, std::int32_t& entry, std::int32_t& from) const {
  int crossings = 0;
  ForEachAtomOf(part, [&](std::int32_t atom) {
    const TBondSlots& own = slots_[atom];
    for (int i = 0; i < own.Valence(); ++i) {
      const std::int32_t partner = own.Partner(i);
      if (partner == NoAtom || PartOf(partner) == part) continue;
      ++crossings;
      entry = atom;
      from = partner;
    }
  });
  return crossings == 1;
}

void TDeferredRings::MakeMoleculeOf(int part, std::int32_t root) {
  const std::int32_t molecule = NewMolecule(parts_[static_cast<std::size_t>(part)].Size);
  ForEachAtomOf(part, [&](std::int32_t atom) {
    SetMoleculeOf(atom, molecule);
  });
  Defer(molecule, root);
}

// The rest keeps the larger of the two old molecules; the atoms of the smaller one that
// are in it join that one.
void TDeferredRings::KeepRest(std::int32_t p, std::int32_t q, bool sameMolecule,
                                const TBondChange& change) {
  const std::int32_t restSize = parts_[Rest].Size;
  std::int32_t kept = moleculeP_;
  if (!sameMolecule) {
    const bool pLarger = molecules_[static_cast<std::size_t>(moleculeP_)].Size >=
                         molecules_[static_cast<std::size_t>(moleculeQ_)].Size;
    kept = pLarger ? moleculeP_ : moleculeQ_;
    const std::int32_t joining = pLarger ? moleculeQ_ : moleculeP_;
    if (restSize > 0) {
      const TMolecule& m = molecules_[static_cast<std::size_t>(joining)];
      if (m.Deferred) {
        const TBondsBefore before(slots_, change);
        StartGathering(m.Root);
        Gather(NoAtom, orderAndStack_.size());
      } else {
        ReadRing(pLarger ? q : p);
      }
      for (std::size_t i = 0; i < orderSize_; ++i)
        if (const std::int32_t atom = orderAndStack_[i]; PartOf(atom) == Rest)
          SetMoleculeOf(atom, kept);
    }
    FreeMolecule(joining);
  }
  if (restSize == 0) {
    FreeMolecule(kept);
    return;
  }
  molecules_[static_cast<std::size_t>(kept)].Size = restSize;
  Defer(kept, restRoot_);
}
