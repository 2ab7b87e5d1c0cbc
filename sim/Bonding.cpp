// Bonds: the slot each atom offers, the decision and the exchange; the regrouping of the
// molecule rings afterwards is Regroup.cpp.
#include <algorithm>

#include "Arithmetic.h"
#include "Regroup.h"
#include "uGrid.h"

namespace {

// The score of an offer nothing beats; a full atom none of whose exchanges scores above
// it offers no slot.
constexpr float NoOfferScore = -1000;

// The routines on list positions, as React runs them.

float RedoxBalanceOf(const TBondSlots* slots, std::int32_t atom) {
  const TBondSlots& own = slots[atom];
  float balance = MultiplyFloats(static_cast<float>(own.Valence), own.Redux);
  for (int i = 0; i < own.Valence; ++i)
    if (const std::int32_t partner = own.Partners[i]; partner != NoAtom)
      balance = SubtractFloats(balance, slots[partner].Redux);
  return balance;
}

TSlotOffer FindBondSlotOf(const TBondSlots* slots, std::int32_t atom, std::int32_t partner) {
  using std::fabs;
  const Ext balance = RedoxBalanceOf(slots, atom);
  const float partnerRedux = slots[partner].Redux;
  const TBondSlots& own = slots[atom];
  TSlotOffer offer{-1, false, NoOfferScore};
  for (int i = 0; i < own.Valence; ++i) {
    const std::int32_t held = own.Partners[i];
    if (held == NoAtom) return {i, true, 0};
    // How much the magnitude of the balance grows if the partner replaced the held atom.
    const float growth =
        ToSingle(fabs(balance - partnerRedux + slots[held].Redux) - fabs(balance));
    if (growth > offer.Score) offer = {i, false, growth};
  }
  return offer;
}

void DropBondOf(TBondSlots* slots, std::int32_t atom, std::int32_t partner) {
  if (atom == NoAtom) return;
  TBondSlots& own = slots[atom];
  for (int i = 0; i < own.Valence; ++i) {
    if (own.Partners[i] == partner) {
      own.Partners[i] = NoAtom;
      return;
    }
  }
}

}  // namespace

float RedoxBalance(const TAtom& atom) {
  const TAtomList& atoms = atom.Grid->Atoms;
  return RedoxBalanceOf(atoms.Links().Bonds.data(), atoms.PositionOf(atom));
}

TSlotOffer FindBondSlot(const TAtom& atom, const TAtom& partner) {
  const TAtomList& atoms = atom.Grid->Atoms;
  return FindBondSlotOf(atoms.Links().Bonds.data(), atoms.PositionOf(atom),
                        atoms.PositionOf(partner));
}

void DropBond(TAtom* atom, const TAtom& partner) {
  if (atom == nullptr) return;
  TAtomList& atoms = atom->Grid->Atoms;
  DropBondOf(atoms.Links().Bonds.data(), atoms.PositionOf(*atom), atoms.PositionOf(partner));
}

void TAtom::React(TAtom& other) {
  TAtomList& atoms = Grid->Atoms;
  TBondSlots* slots = atoms.Links().Bonds.data();
  const std::int32_t p = atoms.PositionOf(*this), q = atoms.PositionOf(other);
  const TSlotOffer offerP = FindBondSlotOf(slots, p, q);
  const TSlotOffer offerQ = FindBondSlotOf(slots, q, p);
  // Redux values 1000 or more apart leave a full atom with no slot to offer.
  if (offerP.Slot < 0 || offerQ.Slot < 0) return;

  const bool favoured = static_cast<Ext>(offerP.Score) + offerQ.Score > 0 ||
                        (offerP.Free && offerQ.Free);
  if (!favoured) return;
  std::int32_t& slotP = slots[p].Partners[static_cast<std::size_t>(offerP.Slot)];
  std::int32_t& slotQ = slots[q].Partners[static_cast<std::size_t>(offerQ.Slot)];
  // A pair never bonds through a slot that already joins the two.
  if (slotP == q || slotQ == p) return;

  DropBondOf(slots, slotQ, q);
  slotQ = p;
  DropBondOf(slots, slotP, p);
  slotP = q;

  Grid->RegroupMolecules(*this, other);
}

void TGrid::RegroupMolecules(TAtom& p, TAtom& q) { regroup_->Regroup(p, q); }
