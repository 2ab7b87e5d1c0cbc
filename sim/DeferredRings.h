// The regrouping of molecule rings after a bond, the one the world has. A ring that a
// regrouping rebuilds is the depth-first pre-order of its molecule's bonds from one atom,
// its root: the atom last in the pool of P's ring from P followed by Q's ring from Q. So
// within a span of regroupings (one Collide) a rebuilt molecule keeps only its root, and
// its ring order is worked out when it is needed: the start of a later regrouping needs
// the atoms before P or Q in it (found by gathering from the root only up to there), and
// at the end of the span every such ring is built once. A molecule of thousands of atoms
// touched thousands of times a step is then gathered only up to the reaction site each
// time. A part that the change cut off along one bond, after the reaction site, is one run of
// the order, so its root is found by gathering that part alone rather than the ring up to
// its end. Two small molecules are regrouped at once instead, as the definition does it, a
// deferred ring among them built first: for them the bookkeeping of a deferred ring costs
// more than the ring.
// A regrouping outside a span (React called on its own) is a span of one.
//
// The outcome of a regrouping (which atoms make which molecule, and each molecule's root)
// is the one the pool gives: the molecules are the parts of the bond graph, told apart by
// searches from the atoms whose bonds changed, and the roots are taken, as from the pool,
// last first from P's ring from P followed by Q's ring from Q.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "uGrid.h"

// What one new bond changed, for the regrouping after it: the partners P and Q gave up for
// it (NoAtom for a slot that was free), and the slots of the atoms it changed as they were
// before, each atom once.
struct TBondChange {
  std::int32_t GivenUpByP = NoAtom, GivenUpByQ = NoAtom;
  std::array<std::int32_t, 4> Changed{NoAtom, NoAtom, NoAtom, NoAtom};
  std::array<TBondSlots, 4> Before{};
};

class TDeferredRings {
public:
  explicit TDeferredRings(TAtomList& atoms);

  // Opens a span within which regroupings defer ring orders; CloseSpan builds every ring
  // left stale, as the definition builds it after each bond (TRegroupingSpan does both).
  void OpenSpan();
  void CloseSpan();
  // After React changed the bonds: P's and Q's molecules as they stood before the change
  // fall apart into the molecules they now make. Outside a span, the rings are built at
  // once.
  void RegroupAfterBond(std::int32_t p, std::int32_t q, const TBondChange& change);
  // The most atoms two molecules may hold to be regrouped at once (RegroupedAtOnce):
  // SmallPool unless set lower; 0 defers every regrouping.
  void RegroupAtOnceUpTo(std::size_t atoms) { atOnceUpTo_ = std::min(atoms, SmallPool); }

private:
  // The searches that tell a regrouping's parts apart (FindParts), and the index of the
  // part no search finished with.
  static constexpr int Searches = 3;
  static constexpr int Rest = Searches;

  struct TMolecule {
    // The atom its ring order is gathered from; meaningful while Deferred.
    std::int32_t Root;
    std::int32_t Size;
    // Whether its ring links are stale, to be built from Root.
    bool Deferred;
    // Whether it waits in queuedToBuild_ for the end of the span.
    bool QueuedToBuild;
  };

  // The molecule of an atom: known to this span once a regrouping touched it, otherwise
  // read from its ring, whose links are then current.
  std::int32_t MoleculeOf(std::int32_t atom);
  std::int32_t NewMolecule(std::int32_t size);
  void FreeMolecule(std::int32_t molecule);
  void Defer(std::int32_t molecule, std::int32_t root);

  // The gathering's pre-order from a root, into the order, in steps: Gather goes on from
  // where it stopped, for at most limit atoms, and stops before `until` or at the end.
  void StartGathering(std::int32_t root);
  // A gathering from another root with the marks of the last one, which it does not cross.
  void GatherAnotherFrom(std::int32_t root);
  void Gather(std::int32_t until, std::size_t limit);
  // The order gathered, as its molecule's ring.
  void LinkOrderIntoRing();
  // A ring as its links give it, from start, into the order.
  void ReadRing(std::int32_t start);

  // The parts the pool falls into, told apart by searches, in turn an atom at a time, from
  // P and from the atoms that lost a bond; a search that meets another joins it, and the
  // searches stop once at most one of them can still grow. Each finished search holds one
  // whole molecule; the atoms no search finished with make one more, the rest.
  void FindParts(std::int32_t p, const TBondChange& change);
  // Whether the searches can stop, each part's Done set to whether it is finished.
  bool SearchesOver();
  // The part of an atom of the pool: a finished search's index, or Rest.
  int PartOf(std::int32_t atom) const;
  // Calls visit for every atom the searches joined in `part` reached.
  template <typename Visit>
  void ForEachAtomOf(int part, Visit&& visit) const {
    for (int t = 0; t < searchCount_; ++t) {
      if (Joined(t) != part) continue;
      for (std::int32_t atom = searches_[static_cast<std::size_t>(t)].Head; atom != NoAtom;
           atom = searchNext_[static_cast<std::size_t>(atom)])
        visit(atom);
    }
  }

  // Each part's size, how many of its atoms were in P's molecule, and whether it still
  // needs its root.
  void MeasureParts(bool sameMolecule);
  void ScanRing(std::int32_t molecule, std::int32_t start, bool isP, const TBondChange& change);
  // Roots for the parts still without one that this ring holds atoms of, where each is
  // joined to the rest by one bond as the slots were, away from the root: the last atom of
  // a gathering of the part from that bond. False, giving none, unless every such part is.
  bool GaveRootsAsBlocks(std::int32_t root, const std::array<std::int32_t, Searches + 1>& unseen);
  // Whether exactly one bond joins the part's atoms to the rest (as the slots stand), and
  // which: entry in the part, from outside it.
  bool EnteredByOneBond(int part, std::int32_t& entry, std::int32_t& from) const;
  // Gives a root to every part without one among the order's atoms [from, to), from the last on.
  void GiveRootsLastFirst(std::size_t from, std::size_t to);
  // The same for the order a gathering stopped at the start with, walking back only as far
  // as a part without a root still has atoms.
  void GiveRootsInPrefix();
  // The part's root is found: a finished search's part becomes a molecule of its own at
  // once (MakeMoleculeOf), the rest's root waits for KeepRest.
  void GiveRoot(int part, std::int32_t root);
  // A finished search's part becomes a molecule of its own, deferred from root.
  void MakeMoleculeOf(int part, std::int32_t root);
  // The rest, if any, keeps the larger of the two old molecules, deferred from its root;
  // an old molecule left without atoms is freed.
  void KeepRest(std::int32_t p, std::int32_t q, bool sameMolecule, const TBondChange& change);
  // The body of RegroupAfterBond, within an open span.
  void RegroupWithinSpan(std::int32_t p, std::int32_t q, const TBondChange& change);
  // Small molecules that no regrouping of the span touched have current rings, and their
  // regrouping costs less done at once than deferred: it is, where they hold at most
  // SmallPool atoms between them. A molecule this span touched may take part too, where the
  // two hold at most TouchedAtOnceUpTo: its ring is built first (BuildNow), which for so
  // few atoms costs less than a deferred regrouping's bookkeeping (a dense world's first
  // steps touch small molecules again and again).
  bool RegroupedAtOnce(std::int32_t p, std::int32_t q, const TBondChange& change);
  static constexpr std::size_t TouchedAtOnceUpTo = 64;
  bool Touched(std::int32_t atom) const;
  // Whether the two molecules are few enough atoms to be regrouped at once, the rings of
  // those this span touched built if so.
  bool AtOnceWithTouched(std::int32_t p, std::int32_t q, const TBondChange& change);
  // Builds a touched molecule's ring as the slots stood before the change, and leaves its
  // atoms untouched.
  void BuildNow(std::int32_t molecule, const TBondChange& change);
  static constexpr std::size_t SmallPool = 256;
  std::size_t atOnceUpTo_ = SmallPool;
  std::array<std::int32_t, SmallPool> pool_{};

  std::int32_t* next_;
  // Not const: the slots a change touched are put back for a while to read old orders.
  TBondSlots* slots_;

  // Which molecule each atom is in, in the low MoleculeBits, valid where the bits above
  // hold currentSpan_ (spans are numbered, from 1 and round again past 255; an atom no
  // regrouping of this span touched is read from its ring).
  static constexpr int MoleculeBits = 24;
  static_assert(MaxAtoms <= std::int64_t{1} << MoleculeBits);
  std::vector<std::uint32_t> moleculeOf_;
  std::uint32_t currentSpan_ = 0;
  std::int32_t KnownMoleculeOf(std::int32_t atom) const {
    return static_cast<std::int32_t>(moleculeOf_[static_cast<std::size_t>(atom)] &
                                     ((1u << MoleculeBits) - 1));
  }
  void SetMoleculeOf(std::int32_t atom, std::int32_t molecule) {
    moleculeOf_[static_cast<std::size_t>(atom)] =
        currentSpan_ << MoleculeBits | static_cast<std::uint32_t>(molecule);
  }
  bool spanOpen_ = false;
  std::vector<TMolecule> molecules_;
  std::vector<std::int32_t> freeMolecules_;
  std::int32_t usedMolecules_ = 0;
  // The molecules whose rings the end of the span builds (some freed or rebuilt since).
  std::vector<std::int32_t> queuedToBuild_;

  // The gathering's marks, by generation, and its output, the order, from the front of one
  // buffer, and its stack, from the back (Gather), its top at stackTop_.
  std::vector<std::uint32_t> gathered_;
  std::uint32_t gathering_ = 0;
  std::vector<std::int32_t> orderAndStack_;
  std::size_t orderSize_ = 0;
  std::size_t stackTop_ = 0;

  // The searches: each atom's mark (generation times 4 plus the search), the atoms each
  // search reached as a list threaded through searchNext_, and how far each has looked.
  std::vector<std::uint32_t> searchMark_;
  std::uint32_t searchGeneration_ = 0;
  std::vector<std::int32_t> searchNext_;
  struct TSearch {
    std::int32_t Head, Tail, Cursor, Size;
    int JoinedTo;
    bool Done;
  };
  std::array<TSearch, Searches> searches_{};
  int searchCount_ = 0;
  int Joined(int search) const;

  // This regrouping: the pool's molecules before the change and their parts after it.
  std::int32_t moleculeP_ = 0, moleculeQ_ = 0;
  struct TPart {
    std::int32_t Size, InP;
    bool HasRoot;
  };
  std::array<TPart, Searches + 1> parts_{};
  int rootless_ = 0;
  std::int32_t restRoot_ = NoAtom;
};

// The span of one Collide: every regrouping within it defers its rings, and its end builds
// them.
class TRegroupingSpan {
public:
  explicit TRegroupingSpan(TDeferredRings& rings) : rings_(rings) { rings_.OpenSpan(); }
  ~TRegroupingSpan() { rings_.CloseSpan(); }
  TRegroupingSpan(const TRegroupingSpan&) = delete;
  TRegroupingSpan& operator=(const TRegroupingSpan&) = delete;

private:
  TDeferredRings& rings_;
};
