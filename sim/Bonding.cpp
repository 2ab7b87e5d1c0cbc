// Bonds: the slot each atom offers, the decision and the exchange; the regrouping of the
// molecule rings afterwards is DeferredRings.cpp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "DeferredRings.h"
#include "Formulas.h"
#include "uGrid.h"
#include "uGridInternal.h"

namespace {

// The score of an offer nothing beats; a full atom none of whose exchanges scores above
// it offers no slot.
constexpr float NoOfferScore = -1000;

// The routines on list positions, as React runs them.

// Whether an attempt between P and Q cannot raise a fault, so that it may be skipped when it
// is bound to decline again: every Redux value it reads, theirs and their partners', keeps
// bonding's formulas finite.
bool AttemptCannotFault(const TAtomLinks& links, std::int32_t p, std::int32_t q) {
  using Formulas::BondingCannotFault;
  for (const std::int32_t atom : {p, q}) {
    if (!BondingCannotFault(links.Redux[static_cast<std::size_t>(atom)])) return false;
    const TBondSlots& own = links.Bonds[static_cast<std::size_t>(atom)];
    for (int i = 0; i < own.Valence(); ++i)
      if (const std::int32_t partner = own.Partner(i);
          partner != NoAtom && !BondingCannotFault(links.Redux[static_cast<std::size_t>(partner)]))
        return false;
  }
  return true;
}

// Valence x Redux less each Redux value held, in slot order, rounded to float at each stage.
inline float BalanceLess(float ownRedux, int valence, const float* held, int count) {
  float balance = MultiplyFloats(static_cast<float>(valence), ownRedux);
  for (int i = 0; i < count; ++i) balance = SubtractFloats(balance, held[i]);
  return balance;
}

inline float RedoxBalanceOf(const TAtomLinks& links, std::int32_t atom) {
  const TBondSlots& own = links.Bonds[static_cast<std::size_t>(atom)];
  std::array<float, BondSlots> held;
  int count = 0;
  for (int i = 0; i < own.Valence(); ++i)
    if (const std::int32_t partner = own.Partner(i); partner != NoAtom)
      held[static_cast<std::size_t>(count++)] = links.Redux[static_cast<std::size_t>(partner)];
  return BalanceLess(links.Redux[static_cast<std::size_t>(atom)], own.Valence(), held.data(),
                     count);
}

// Inlined (as a call, saving and restoring its registers took 19 instructions of an
// offer's 115 at a dense start), and the best so far kept in two scalars: assembled
// piecewise in memory and read back whole, the offer stalled every call on the store.
// An atom with a free slot offers it whatever its balance, so the balance is worked out
// first only where it may fault: its faults are the one trace it leaves then. A full atom's
// slots are read once, for its balance and for the weighing.
[[gnu::always_inline]] inline TSlotOffer FindBondSlotOf(const TAtomLinks& links, std::int32_t atom,
                                                        std::int32_t partner, bool mayFault) {
  const TBondSlots& own = links.Bonds[static_cast<std::size_t>(atom)];
  const float* const redux = links.Redux.data();
  const int valence = own.Valence();
  const float balanceFirst = mayFault ? RedoxBalanceOf(links, atom) : 0;
  std::array<float, BondSlots> heldRedux;
  for (int i = 0; i < valence; ++i) {
    const std::int32_t held = own.Partner(i);
    if (held == NoAtom) return {i, true, 0};
    heldRedux[static_cast<std::size_t>(i)] = redux[held];
  }
  // Every slot is held: the balance is the one RedoxBalanceOf gives.
  const float balance =
      mayFault ? balanceFirst : BalanceLess(redux[atom], valence, heldRedux.data(), valence);
  const Formulas::TBalanceGrowths growthOf(balance, redux[partner]);
  std::int32_t bestSlot = -1;
  float bestScore = NoOfferScore;
  // A slot holding the Redux value of the slot before it grows the balance by as much, which
  // is not more: only the first of a run of equal values can be the best (the growth's
  // faults were raised by that first one already).
  for (int i = 0; i < valence; ++i) {
    const float heldValue = heldRedux[static_cast<std::size_t>(i)];
    const float before = heldRedux[static_cast<std::size_t>(std::max(i - 1, 0))];
    if (i != 0 && Magnitude::BitsOf(heldValue) == Magnitude::BitsOf(before)) continue;
    const float growth = growthOf(heldValue);
    if (growth > bestScore) {
      bestSlot = i;
      bestScore = growth;
    }
  }
  return {bestSlot, false, bestScore};
}

void DropBondOf(TAtomLinks& links, std::int32_t atom, std::int32_t partner) {
  if (atom == NoAtom) return;
  TBondSlots& own = links.Bonds[static_cast<std::size_t>(atom)];
  for (int i = 0; i < own.Valence(); ++i) {
    if (own.Partner(i) == partner) {
      own.SetPartner(i, NoAtom);
      return;
    }
  }
}

// P's slot sP takes Q and Q's slot sQ takes P; the atom each slot held, if any, gives up
// one of its bonds to it. Returns what changed, for the regrouping.
TBondChange WriteBond(TAtomLinks& links, std::int32_t p, int slotP, std::int32_t q, int slotQ) {
  TBondSlots& slotsP = links.Bonds[static_cast<std::size_t>(p)];
  TBondSlots& slotsQ = links.Bonds[static_cast<std::size_t>(q)];
  TBondChange change;
  change.GivenUpByP = slotsP.Partner(slotP);
  change.GivenUpByQ = slotsQ.Partner(slotQ);
  change.Changed = {p, q, change.GivenUpByP,
                    change.GivenUpByQ == change.GivenUpByP ? NoAtom : change.GivenUpByQ};
  for (std::size_t i = 0; i < change.Changed.size(); ++i)
    if (change.Changed[i] != NoAtom)
      change.Before[i] = links.Bonds[static_cast<std::size_t>(change.Changed[i])];

  DropBondOf(links, change.GivenUpByQ, q);
  slotsQ.SetPartner(slotQ, p);
  DropBondOf(links, change.GivenUpByP, p);
  slotsP.SetPartner(slotP, q);
  return change;
}

}  // namespace

float RedoxBalance(const TAtom& atom) {
  const TAtomList& atoms = atom.Grid->Atoms;
  return RedoxBalanceOf(atoms.Links(), atoms.PositionOf(atom));
}

TSlotOffer FindBondSlot(const TAtom& atom, const TAtom& partner) {
  const TAtomList& atoms = atom.Grid->Atoms;
  return FindBondSlotOf(atoms.Links(), atoms.PositionOf(atom), atoms.PositionOf(partner), true);
}

void DropBond(TAtom* atom, const TAtom& partner) {
  if (atom == nullptr) return;
  TAtomList& atoms = atom->Grid->Atoms;
  DropBondOf(atoms.Links(), atoms.PositionOf(*atom), atoms.PositionOf(partner));
  ++DeclinedTouchesOf(*atom->Grid).BondChanges;
}

void TAtom::React(TAtom& other) {
  TAtomList& atoms = Grid->Atoms;
  TAtomLinks& links = atoms.Links();
  const std::int32_t p = atoms.PositionOf(*this), q = atoms.PositionOf(other);
  TDeclinedTouches& memo = DeclinedTouchesOf(*Grid);
  // Declined before, and nothing it reads has changed since.
  TDeclinedTouches::TPair& declined = memo.Of(p, q);
  if (declined.Atom == p && declined.Partner == q && declined.BondChanges == memo.BondChanges)
    return;
  // Only an attempt that cannot have raised a fault is remembered: skipping it again raises
  // none either. Declining changes nothing, so the values checked are those just read.
  const bool mayFault = links.ReduxThatMayFault != 0;
  auto decline = [&] {
    if (!mayFault || AttemptCannotFault(links, p, q)) declined = {p, q, memo.BondChanges};
  };

  const TSlotOffer offerP = FindBondSlotOf(links, p, q, mayFault);
  const TSlotOffer offerQ = FindBondSlotOf(links, q, p, mayFault);
  // Redux values 1000 or more apart leave a full atom with no slot to offer.
  if (offerP.Slot < 0 || offerQ.Slot < 0) return decline();

  // Two free slots favour a bond whatever the scores, which are then zeros: their sum, which
  // can raise no fault, need not be formed.
  const bool favoured =
      (offerP.Free && offerQ.Free) || Formulas::Favoured(offerP.Score, offerQ.Score);
  if (!favoured) return decline();
  const TBondSlots& slotsP = links.Bonds[static_cast<std::size_t>(p)];
  const TBondSlots& slotsQ = links.Bonds[static_cast<std::size_t>(q)];
  // A pair never bonds through a slot that already joins the two.
  if (slotsP.Partner(offerP.Slot) == q || slotsQ.Partner(offerQ.Slot) == p) return decline();

  ++memo.BondChanges;
  const TBondChange change = WriteBond(links, p, offerP.Slot, q, offerQ.Slot);
  RingsOf(*Grid).RegroupAfterBond(p, q, change);
}
