// The molecule rings as their definition builds them after each bond, kept apart from a
// world's own: the oracle of the regrouping's tests. The world's regrouping defers ring
// orders to the end of a span and gathers with a stack of its own; this one builds every
// ring at once, by recursion, as the definition states it.
#pragma once

#include <cstdint>
#include <vector>

#include "uGrid.h"

class TLiteralRings {
public:
  // The rings as the world's links give them now.
  explicit TLiteralRings(const TGrid& grid)
      : grid_(grid), next_(grid.Atoms.Links().Next), inPool_(next_.size(), false) {}

  const std::vector<std::int32_t>& Next() const { return next_; }

  // After a new bond between P and Q, with the world's bonds as that bond left them: the
  // pool holds P's ring from P, then Q's ring from Q, each atom once; while it is not
  // empty, the atom at its last position is taken out and becomes the root of one ring:
  // its molecule in depth-first pre-order, where the children of an atom are the partners
  // it took from the pool, in slot order, all at once before any of them gathers.
  void AfterBond(std::int32_t p, std::int32_t q) {
    pool_.clear();
    AddRing(p);
    AddRing(q);
    waiting_ = pool_.size();
    while (waiting_ != 0) {
      while (!inPool_[Index(pool_.back())]) pool_.pop_back();
      const std::int32_t root = pool_.back();
      Remove(root);
      std::vector<std::int32_t> order;
      Gather(root, order);
      for (std::size_t i = 0; i < order.size(); ++i)
        next_[Index(order[i])] = order[(i + 1) % order.size()];
    }
  }

private:
  static std::size_t Index(std::int32_t atom) { return static_cast<std::size_t>(atom); }

  void AddRing(std::int32_t start) {
    std::int32_t atom = start;
    do {
      if (!inPool_[Index(atom)]) {
        inPool_[Index(atom)] = true;
        pool_.push_back(atom);
      }
      atom = next_[Index(atom)];
    } while (atom != start);
  }

  // Taken out of the pool; the atoms behind it keep their order. (Its entry stays, marked,
  // so that a removal costs nothing.)
  void Remove(std::int32_t atom) {
    inPool_[Index(atom)] = false;
    --waiting_;
  }

  void Gather(std::int32_t atom, std::vector<std::int32_t>& order) {
    order.push_back(atom);
    std::vector<std::int32_t> children;
    const TBondSlots& slots = grid_.Atoms.Links().Bonds[Index(atom)];
    for (int i = 0; i < slots.Valence(); ++i) {
      const std::int32_t partner = slots.Partner(i);
      if (partner == NoAtom || !inPool_[Index(partner)]) continue;
      Remove(partner);
      children.push_back(partner);
    }
    for (const std::int32_t child : children) Gather(child, order);
  }

  const TGrid& grid_;
  std::vector<std::int32_t> next_;
  std::vector<std::int32_t> pool_;
  std::vector<bool> inPool_;
  std::size_t waiting_ = 0;
};
