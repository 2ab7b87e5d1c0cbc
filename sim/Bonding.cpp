// Bonds: the slot each atom offers, the decision, the exchange, and the regrouping of the
// molecule rings afterwards.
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
  float balance = ToSingle(static_cast<Ext>(own.Valence) * own.Redux);
  for (int i = 0; i < own.Valence; ++i)
    if (const std::int32_t partner = own.Partners[i]; partner != NoAtom)
      balance = ToSingle(static_cast<Ext>(balance) - slots[partner].Redux);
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

TRegroupPool::TRegroupPool(TAtomList& atoms) : pooled_(atoms.Links().Pooled.data()) {
  entries_.reserve(atoms.Count());
}

TMoleculeRegroup::TMoleculeRegroup(TAtomList& atoms)
    : atoms_(atoms),
      next_(atoms.Links().Next.data()),
      slots_(atoms.Links().Bonds.data()),
      pool_(atoms) {
  gatherStack_.reserve(atoms.Count());
}

void TMoleculeRegroup::Regroup(TAtom& p, TAtom& q) {
  pool_.Clear();
  std::int32_t* const next = next_;
  for (const std::int32_t start : {atoms_.PositionOf(p), atoms_.PositionOf(q)}) {
    std::int32_t atom = start;
    do {
      pool_.AddUnique(atom);
      atom = next[atom];
    } while (atom != start);
  }
  for (const std::int32_t atom : pool_) next[atom] = atom;

  // Each pass builds one whole ring, from the atom last in the pool.
  while (!pool_.Empty()) GatherMolecule(pool_.TakeLast());
}

// Builds the ring of the atom's molecule in depth-first pre-order: an atom takes all of
// its partners still in the pool at once, in slot order, splices them into the ring right
// behind itself, and then each of them, first to last, gathers its own. An atom that has
// gathered once finds no partner of its left in the pool, so visiting only the partners
// each atom took gives the same ring as walking every atom again. The explicit stack keeps
// a long chain from nesting as deep as it is long.
void TMoleculeRegroup::GatherMolecule(std::int32_t first) {
  std::int32_t* const next = next_;
  gatherStack_.clear();
  gatherStack_.push_back(first);
  while (!gatherStack_.empty() && !pool_.Empty()) {
    const std::int32_t atom = gatherStack_.back();
    gatherStack_.pop_back();
    const std::size_t firstTaken = gatherStack_.size();
    const TBondSlots& own = slots_[atom];
    std::int32_t last = atom;
    for (int i = 0; i < own.Valence; ++i) {
      const std::int32_t partner = own.Partners[i];
      if (partner == NoAtom || !pool_.Contains(partner)) continue;
      pool_.Remove(partner);
      // Its slots are read soon, but not before its siblings are taken.
      Prefetch(&slots_[partner]);
      next[partner] = next[last];
      next[last] = partner;
      last = partner;
      gatherStack_.push_back(partner);
    }
    // The partner taken first gathers first.
    std::reverse(gatherStack_.begin() + static_cast<std::ptrdiff_t>(firstTaken),
                 gatherStack_.end());
  }
}
