// The element table, element objects, atoms and the two list classes.
#include "Formulas.h"
#include "uGrid.h"
#include "uGridInternal.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

const TAtomModelTable BuiltInAtomModels = {{
    {"H", 1, 0.2f, 6, 0x00FFFFFF, 32},
    {"C", 4, 0.1f, 12, 0x00FF0000, 4},
    {"N", 3, -0.1f, 14, 0x00008000, 3},
    {"O", 2, -0.3f, 16, 0x000000FF, 6},
}};

TAtomModelTable AtomModels = BuiltInAtomModels;

TAtomType::TAtomType(std::string symbol, std::int32_t valence, TColor color, float redux,
                     float radius, std::int32_t number)
    : Valence(valence),
      Color(color),
      Redux(redux),
      Radius(radius),
      Number(number),
      Symbol(std::move(symbol)) {}

TAtomType& TAtomTypeList::Add(std::unique_ptr<TAtomType> type) {
  items_.push_back(std::move(type));
  return *items_.back();
}

TAtomType& TAtomTypeList::AddType(std::string symbol, std::int32_t valence, TColor color,
                                  float redux, float radius, std::int32_t number) {
  return Add(std::make_unique<TAtomType>(std::move(symbol), valence, color, redux, radius,
                                         number));
}

namespace {
[[noreturn]] void ThrowIndexError(std::size_t index, std::size_t count) {
  throw std::out_of_range("List index out of bounds (" + std::to_string(index) + "), " +
                          std::to_string(count) + " items");
}
}  // namespace

TAtomType& TAtomTypeList::Items(std::size_t index) const {
  if (index >= items_.size()) ThrowIndexError(index, items_.size());
  return *items_[index];
}

TAtom::TAtom(TGrid* grid) : Grid(grid) {}

TAtomLinks& TAtom::Links() const { return Grid->Atoms.Links(); }

std::size_t TAtom::Position() const {
  return static_cast<std::size_t>(Grid->Atoms.PositionOf(*this));
}

void TAtom::SetAtomType(TAtomType& type) {
  atomType_ = &type;
  radius_ = type.Radius;
  float& redux = Links().Redux[Position()];
  std::size_t& mayFault = Links().ReduxThatMayFault;
  mayFault -= Formulas::BondingCannotFault(redux) ? 0 : 1;
  redux = type.Redux;
  mayFault += Formulas::BondingCannotFault(redux) ? 0 : 1;
  Links().Bonds[Position()].SetValence(std::clamp(type.Valence, 0, BondSlots));
  ++DeclinedTouchesOf(*Grid).BondChanges;
}

int TAtom::Valence() const { return Links().Bonds[Position()].Valence(); }

TAtom* TAtom::NextInMolecule() const { return &Grid->Atoms.At(Links().Next[Position()]); }

void TAtom::SetNextInMolecule(TAtom* next) {
  Links().Next[Position()] = Grid->Atoms.PositionOf(*next);
}

TAtom* TAtom::Bond(int slot) const {
  const std::int32_t partner = Links().Bonds[Position()].Partner(slot);
  return partner == NoAtom ? nullptr : &Grid->Atoms.At(partner);
}

std::array<TAtom*, BondSlots> TAtom::Bonds() const {
  std::array<TAtom*, BondSlots> partners{};
  for (int i = 0; i < BondSlots; ++i) partners[static_cast<std::size_t>(i)] = Bond(i);
  return partners;
}

void TAtom::SetBond(int slot, TAtom* partner) {
  Links().Bonds[Position()].SetPartner(
      slot, partner == nullptr ? NoAtom : Grid->Atoms.PositionOf(*partner));
  ++DeclinedTouchesOf(*Grid).BondChanges;
}

void TAtomList::Reserve(std::size_t capacity) {
  if (!items_.empty()) throw std::logic_error("atoms are reserved once, before the first");
  items_.reserve(capacity);
  links_.Next.reserve(capacity);
  links_.Bonds.reserve(capacity);
  links_.Redux.reserve(capacity);
}

TAtom& TAtomList::Add(TGrid* grid) {
  // Growing would move every atom and leave the index pointing at the old places.
  if (items_.size() == items_.capacity())
    throw std::length_error("no room reserved for another atom");
  const auto position = static_cast<std::int32_t>(items_.size());
  links_.Next.push_back(position);
  links_.Bonds.emplace_back();
  links_.Redux.push_back(0);
  return items_.emplace_back(grid);
}

TAtom& TAtomList::Items(std::size_t index) {
  if (index >= items_.size()) ThrowIndexError(index, items_.size());
  return items_[index];
}

const TAtom& TAtomList::Items(std::size_t index) const {
  if (index >= items_.size()) ThrowIndexError(index, items_.size());
  return items_[index];
}

std::size_t TAtomList::IndexOf(const TAtom& atom) const {
  // std::less orders any two pointers, also those into different arrays.
  const std::less<const TAtom*> before;
  const TAtom* first = items_.data();
  if (items_.empty() || before(&atom, first) || !before(&atom, first + items_.size()))
    throw std::out_of_range("the atom belongs to another world");
  return static_cast<std::size_t>(&atom - first);
}
