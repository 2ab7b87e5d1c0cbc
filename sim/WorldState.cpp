// A world's state as a value, and the world built back from one.
#include "WorldState.h"

#include <cmath>
#include <string>

#include "DeferredRings.h"
#include "Invariants.h"
#include "uGridInternal.h"

namespace {

std::string AtomName(std::size_t index) { return "atom " + std::to_string(index); }

// The element of each position as Populate makes them: every atom of the first element,
// then of the second, and so on.
std::vector<std::uint8_t> ElementsInListOrder(const TAtomModelTable& elements) {
  std::vector<std::uint8_t> order;
  for (std::size_t e = 0; e < elements.size(); ++e)
    order.insert(order.end(), static_cast<std::size_t>(std::max(elements[e].Number, 0)),
                 static_cast<std::uint8_t>(e));
  return order;
}

bool InList(std::int32_t position, std::size_t count) {
  return position >= 0 && static_cast<std::size_t>(position) < count;
}

// What can be told before a world is built: no link may point outside it, and no value can
// be one a step never leaves behind (a fault ends a run before it could be saved).
void CheckBeforeBuilding(const TWorldState& state) {
  for (const TAtomModel& element : state.Elements)
    if (element.Valence < 0 || element.Valence > BondSlots)
      throw EWorldStateError("element " + element.Symbol + " has a valence of " +
                             std::to_string(element.Valence) + ", beyond the " +
                             std::to_string(BondSlots) + " bond slots of an atom");
  std::vector<std::uint8_t> elements;
  try {
    CheckedAtomCount(state.Elements);
    elements = ElementsInListOrder(state.Elements);
  } catch (const std::length_error& tooMany) {
    throw EWorldStateError(tooMany.what());
  }
  const std::size_t count = state.Atoms.size();
  if (count != elements.size())
    throw EWorldStateError("it holds " + std::to_string(count) + " atoms, but its element table " +
                           std::to_string(elements.size()));
  for (std::size_t i = 0; i < count; ++i) {
    const TAtomState& atom = state.Atoms[i];
    if (atom.Element != elements[i])
      throw EWorldStateError(AtomName(i) + " is not of the element its place in the list has");
    for (const float value : {atom.X, atom.Y, atom.VX, atom.VY})
      if (!std::isfinite(value))
        throw EWorldStateError(AtomName(i) + " has a position or velocity that is not finite");
    if (!InList(atom.Next, count))
      throw EWorldStateError(AtomName(i) + "'s ring leads to an atom that does not exist");
    for (const std::int32_t partner : atom.Bonds)
      if (partner != NoAtom && !InList(partner, count))
        throw EWorldStateError(AtomName(i) + " is bonded to an atom that does not exist");
  }
}

}  // namespace

TWorldState StateOf(const TGrid& grid) {
  TWorldState state;
  for (std::size_t e = 0; e < state.Elements.size(); ++e) {
    const TAtomType& type = grid.AtomTypes.Items(e);
    state.Elements[e] = {type.Symbol, type.Valence, type.Redux, type.Radius, type.Color, type.Number};
  }
  state.RandomState = RandomState;
  const TAtomLinks& links = grid.Atoms.Links();
  state.Atoms.reserve(grid.Atoms.Count());
  for (const TAtom& atom : grid.Atoms) {
    const auto position = static_cast<std::size_t>(grid.Atoms.PositionOf(atom));
    std::uint8_t element = 0;
    while (&grid.AtomTypes.Items(element) != atom.AtomType()) ++element;
    TAtomState& saved = state.Atoms.emplace_back();
    saved = {atom.X, atom.Y, atom.VX, atom.VY, atom.CellX, atom.CellY, element,
             links.Next[position], {}};
    for (int slot = 0; slot < BondSlots; ++slot)
      saved.Bonds[static_cast<std::size_t>(slot)] = links.Bonds[position].Partner(slot);
  }
  return state;
}

TGrid::TGrid(const TWorldState& state) : declined_(std::make_unique<TDeclinedTouches>()) {
  CheckBeforeBuilding(state);
  LoadAtomTypes(state.Elements);
  Atoms.Reserve(state.Atoms.size());
  for (const TAtomState& saved : state.Atoms) {
    TAtom& atom = Atoms.Add(this);
    atom.X = saved.X;
    atom.Y = saved.Y;
    atom.VX = saved.VX;
    atom.VY = saved.VY;
    atom.CellX = saved.CellX;
    atom.CellY = saved.CellY;
    atom.SetAtomType(AtomTypes.Items(saved.Element));
  }
  TAtomLinks& links = Atoms.Links();
  for (std::size_t i = 0; i < state.Atoms.size(); ++i) {
    links.Next[i] = state.Atoms[i].Next;
    for (int slot = 0; slot < BondSlots; ++slot)
      links.Bonds[i].SetPartner(slot, state.Atoms[i].Bonds[static_cast<std::size_t>(slot)]);
  }
  // Bonds and rings as bonding keeps them: the regrouping and the walks rely on it.
  if (const auto broken = FindBrokenInvariant(*this)) throw EWorldStateError(*broken);
  PrepareSteps();
  RestoreIndex();
}
