// Bonds: the slot each atom offers, the decision, the exchange, and the regrouping of the
// molecule rings afterwards.
#include "Arithmetic.h"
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
  const Ext balance = RedoxBalance(atom);
  TSlotOffer offer{-1, false, NoOfferScore};
  for (int i = 0; i < atom.Valence(); ++i) {
    const TAtom* held = atom.Bonds[i];
    if (held == nullptr) return {i, true, 0};
    // How much the magnitude of the balance grows if the partner replaced the held atom.
    const float growth = ToSingle(
        std::fabs(balance - partner.AtomType->Redux + held->AtomType->Redux) -
        std::fabs(balance));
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

// Rebuilds the rings of every atom of P's and Q's molecules as they stood before the bond;
// between them they hold every atom whose bonds just changed.
void TGrid::RegroupMolecules(TAtom& p, TAtom& q) {
  pool_.Clear();
  for (TAtom* start : {&p, &q}) {
    TAtom* atom = start;
    do {
      pool_.AddUnique(atom);
      atom = atom->NextInMolecule;
    } while (atom != start);
  }
  for (TAtom* atom : pool_) atom->NextInMolecule = atom;

  // Each pass builds one whole ring, from the atom last in the pool.
  while (!pool_.Empty()) {
    TAtom* atom = pool_.Items(pool_.Count() - 1);
    pool_.Delete(pool_.Count() - 1);
    GatherMolecule(*atom);
  }
}

// Takes the atom's partners still in the pool, in slot order, and splices them into the
// ring right behind it. Returns false when the pool is empty and there is nothing to do.
bool TGrid::OpenGatherFrame(TAtom& atom) {
  if (pool_.Empty()) return false;
  TAtom* const stop = atom.NextInMolecule;
  TAtom* last = &atom;
  for (int i = 0; i < atom.Valence(); ++i) {
    TAtom* partner = atom.Bonds[i];
    if (partner == nullptr) continue;
    const std::ptrdiff_t at = pool_.IndexOf(partner);
    if (at < 0) continue;
    pool_.Delete(static_cast<std::size_t>(at));
    partner->NextInMolecule = last->NextInMolecule;
    last->NextInMolecule = partner;
    last = partner;
  }
  gatherStack_.push_back({&atom, stop, atom.NextInMolecule});
  return true;
}

// Depth-first: after taking its partners, an atom gathers each atom from its successor up
// to its former successor, re-reading the successor after every call, so the walk also
// passes through the atoms those calls spliced in. The ring comes out in pre-order.
// Written with an explicit stack: a chain molecule would nest as deep as it is long.
void TGrid::GatherMolecule(TAtom& atom) {
  if (!OpenGatherFrame(atom)) return;
  while (!gatherStack_.empty()) {
    TGatherFrame& frame = gatherStack_.back();
    if (frame.current == frame.stop) {
      gatherStack_.pop_back();
      // The call on the parent's current atom has returned: walk on from its successor.
      if (!gatherStack_.empty())
        gatherStack_.back().current = gatherStack_.back().current->NextInMolecule;
      continue;
    }
    TAtom& next = *frame.current;
    if (!OpenGatherFrame(next)) frame.current = next.NextInMolecule;
  }
}
