// The model's plumbing, for its own files and for tests: nothing a front end uses (that is
// uGrid.h). The routines of React, the memo of declined touches, and the world's regrouping.
#pragma once

#include <array>
#include <cstdint>

#include "uGrid.h"

// What an atom offers a partner: its lowest free slot (Score 0), or else the exchange that
// grows the magnitude of its redox balance most. Slot -1 offers nothing.
struct TSlotOffer {
  std::int32_t Slot;
  bool Free;
  float Score;
};

// Valence x Redux less the Redux of every partner held, rounded to float at each stage.
float RedoxBalance(const TAtom& atom);
TSlotOffer FindBondSlot(const TAtom& atom, const TAtom& partner);
// Frees the first slot of atom that holds partner; nothing when atom is null.
void DropBond(TAtom* atom, const TAtom& partner);

// Touches that declined. A bonding attempt reads nothing but slots, valences and Redux
// values, so a touch that declined while the world's count of their changes stood where it
// stands now would decline again, and React skips it: the bonded pairs of a molecule touch
// at every step. A small table by a hash of the pair; a later decline takes the place of
// an earlier one.
struct TDeclinedTouches {
  // Every change of a slot, a valence or a Redux value.
  std::uint64_t BondChanges = 1;
  struct TPair {
    std::int32_t Atom = NoAtom, Partner = NoAtom;
    std::uint64_t BondChanges = 0;
  };
  std::array<TPair, 256> Pairs{};

  TPair& Of(std::int32_t atom, std::int32_t partner) {
    return Pairs[(static_cast<std::uint32_t>(atom) * 0x9E3779B1u ^
                  static_cast<std::uint32_t>(partner) * 0x85EBCA77u) >>
                 24];
  }
};
inline TDeclinedTouches& DeclinedTouchesOf(TGrid& grid) { return *grid.declined_; }

class TDeferredRings;
// The world's regrouping of molecule rings (DeferredRings.h): React regroups through it,
// Collide opens a span of it, and tests drive spans of their own.
inline TDeferredRings& RingsOf(TGrid& grid) { return *grid.rings_; }
