// A world between two steps as a plain value: everything a step reads, and so everything a
// saved run must hold to go on as if it had never stopped. What a step only keeps at hand
// (the cell index, the memo of declined touches, the regrouping's scratch) is left out and
// rebuilt: none of it can change a run.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "uGrid.h"

struct TAtomState {
  float X, Y, VX, VY;
  // The cell the last Collide computed, which may lie outside the index.
  std::int32_t CellX, CellY;
  // A row of the element table.
  std::uint8_t Element;
  // The position of the next atom of its ring.
  std::int32_t Next;
  // The partner in each slot, NoAtom for a free one.
  std::array<std::int32_t, BondSlots> Bonds;
};

struct TWorldState {
  // The element table the world was made from, the counts included.
  TAtomModelTable Elements;
  // The random source as the world's creation left it.
  std::uint32_t RandomState = 0;
  std::vector<TAtomState> Atoms;
};

// A state no world could be in; the message says what is wrong with it.
class EWorldStateError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The state of a world as it stands, with the random source as it stands now.
TWorldState StateOf(const TGrid& grid);
