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
}  // namespace

float RedoxBalance(const TAtom& atom) {
  float balance = ToSingle(static_cast<Ext>(atom.Valence()) * atom.AtomType->Redux);
  for (int i = 0; i < atom.Valence(); ++i)
    if (const TAtom* partner = atom.Bonds[i])
      balance = ToSingle(static_cast<Ext>(balance) - partner->AtomType->Redux);
  return balance;
}

TSlotOffer FindBondSlot(const TAtom& atom, const TAtom& partner) {
  using std::fabs;
  const Ext balance = RedoxBalance(atom);
  TSlotOffer offer{-1, false, NoOfferScore};
  for (int i = 0; i < atom.Valence(); ++i) {
    const TAtom* held = atom.Bonds[i];
    if (held == nullptr) return {i, true, 0};
    // How much the magnitude of the balance grows if the partner replaced the held atom.
    const float growth = ToSingle(
        fabs(balance - partner.AtomType->Redux + held->AtomType->Redux) - fabs(balance));
    if (growth > offer.Score) offer = {i, false, growth};
  }
  return offer;
}

void DropBond(TAtom* atom, const TAtom& partner) {
  if (atom == nullptr) return;
  for (int i = 0; i < atom->Valence(); ++i) {
    if (atom->Bonds[i] == &partner) {
      atom->Bonds[i] = nullptr;
      return;
    }
  }
}

void TAtom::React(TAtom& other) {
  TAtom& p = *this;
  TAtom& q = other;
  const TSlotOffer offerP = FindBondSlot(p, q);
  const TSlotOffer offerQ = FindBondSlot(q, p);
  // Redux values 1000 or more apart leave a full atom with no slot to offer.
  if (offerP.Slot < 0 || offerQ.Slot < 0) return;

  const bool favoured = static_cast<Ext>(offerP.Score) + offerQ.Score > 0 ||
                        (offerP.Free && offerQ.Free);
  if (!favoured) return;
  // A pair never bonds through a slot that already joins the two.
  if (p.Bonds[offerP.Slot] == &q || q.Bonds[offerQ.Slot] == &p) return;

  DropBond(q.Bonds[offerQ.Slot], q);
  q.Bonds[offerQ.Slot] = &p;
  DropBond(p.Bonds[offerP.Slot], p);
  p.Bonds[offerP.Slot] = &q;

  Grid->RegroupMolecules(p, q);
}

void TGrid::RegroupMolecules(TAtom& p, TAtom& q) { regroup_->Regroup(p, q); }

TRegroupPool::TRegroupPool(const TAtomList& atoms)
    : first_(atoms.Count() == 0 ? nullptr : &atoms.Items(0)), marks_(atoms.Count(), 0) {
  entries_.reserve(atoms.Count());
}

TMoleculeRegroup::TMoleculeRegroup(const TAtomList& atoms) : pool_(atoms) {
  gatherStack_.reserve(atoms.Count());
}

void TMoleculeRegroup::Regroup(TAtom& p, TAtom& q) {
  pool_.Clear();
  for (TAtom* start : {&p, &q}) {
    TAtom* atom = start;
    do {
      pool_.AddUnique(*atom);
      atom = atom->NextInMolecule;
    } while (atom != start);
  }
  for (TAtom* atom : pool_) atom->NextInMolecule = atom;

  // Each pass builds one whole ring, from the atom last in the pool.
  while (!pool_.Empty()) GatherMolecule(pool_.TakeLast());
}

// Builds the ring of the atom's molecule in depth-first pre-order: an atom takes all of
// its partners still in the pool at once, in slot order, splices them into the ring right
// behind itself, and then each of them, first to last, gathers its own. An atom that has
// gathered once finds no partner of its left in the pool, so visiting only the partners
// each atom took gives the same ring as walking every atom again. The explicit stack keeps
// a long chain from nesting as deep as it is long.
void TMoleculeRegroup::GatherMolecule(TAtom& first) {
  gatherStack_.clear();
  gatherStack_.push_back(&first);
  while (!gatherStack_.empty() && !pool_.Empty()) {
    TAtom& atom = *gatherStack_.back();
    gatherStack_.pop_back();
    const std::size_t firstTaken = gatherStack_.size();
    TAtom* last = &atom;
    for (int i = 0; i < atom.Valence(); ++i) {
      TAtom* partner = atom.Bonds[i];
      if (partner == nullptr || !pool_.Contains(*partner)) continue;
      pool_.Remove(*partner);
      partner->NextInMolecule = last->NextInMolecule;
      last->NextInMolecule = partner;
      last = partner;
      gatherStack_.push_back(partner);
    }
    // The partner taken first gathers first.
    std::reverse(gatherStack_.begin() + static_cast<std::ptrdiff_t>(firstTaken),
                 gatherStack_.end());
  }
}
