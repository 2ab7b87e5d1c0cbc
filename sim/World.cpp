// The world: creation from the element table, the random source, and one step.
#include <limits>
#include <stdexcept>
#include <string>

#include "Formulas.h"
#include "DeferredRings.h"
#include "FloatFault.h"
#include "uGrid.h"
#include "uGridInternal.h"

std::uint32_t RandomState = 0;

std::int32_t RandomBelow(std::int32_t n) {
  RandomState = RandomState * 134775813u + 1u;
  const std::uint64_t product =
      static_cast<std::uint64_t>(RandomState) * static_cast<std::uint32_t>(n);
  return static_cast<std::int32_t>(product >> 32);
}

TGrid::TGrid() : declined_(std::make_unique<TDeclinedTouches>()) {
  LoadAtomTypes(AtomModels);
  Populate();
}

TGrid::~TGrid() = default;

void TGrid::LoadAtomTypes(const TAtomModelTable& table) {
  for (const TAtomModel& model : table)
    AtomTypes.AddType(model.Symbol, model.Valence, model.Color, model.Redux, model.Radius,
                      model.Number);
}

std::int64_t CheckedAtomCount(const TAtomModelTable& table) {
  std::int64_t total = 0;
  for (const TAtomModel& model : table) total += std::max<std::int32_t>(model.Number, 0);
  if (total > MaxAtoms)
    throw std::length_error("Too many atoms: " + std::to_string(total) +
                            " requested, a world holds at most " + std::to_string(MaxAtoms));
  return total;
}

void TGrid::Populate() {
  // The element types were just built from AtomModels, with the same counts.
  // Everything a run needs is allocated here, once: a step allocates nothing.
  const auto count = static_cast<std::size_t>(CheckedAtomCount(AtomModels));
  Atoms.Reserve(count);

  for (std::size_t i = 0; i < AtomTypes.Count(); ++i) {
    TAtomType& type = AtomTypes.Items(i);
    for (std::int32_t k = 0; k < type.Number; ++k) {
      TAtom& atom = Atoms.Add(this);
      atom.X = static_cast<float>(RandomBelow(FieldWidth));
      atom.Y = static_cast<float>(RandomBelow(FieldHeight));
      atom.VX = Formulas::StartVelocity(RandomBelow(7));
      atom.VY = Formulas::StartVelocity(RandomBelow(7));
      atom.SetAtomType(type);
    }
  }
  PrepareSteps();
}

void TGrid::PrepareSteps() {
  takenUp_.assign(Atoms.Count(), 0);
  rings_ = std::make_unique<TDeferredRings>(Atoms);
}

void TGrid::Step() {
  ClearFloatFaults();
  MoveAndReflect();
  RotateMolecules();
  Collide();
  RaiseFloatFaults();
}

void TGrid::MoveAndReflect() {
  Formulas::TWalls walls(FieldWidth, FieldHeight);
  for (TAtom& atom : Atoms) {
    atom.X = AddFloats(atom.X, atom.VX);
    atom.Y = AddFloats(atom.Y, atom.VY);

    const float r = atom.Radius();
    // Nearly every atom is inside; only one that is not needs to know which walls it passed.
    if (walls.Within(atom.X, atom.Y, r)) continue;
    const bool left = Formulas::PastLowWall(atom.X, r);
    const bool right = Formulas::PastHighWall(atom.X, FieldWidth, r);
    const bool top = Formulas::PastLowWall(atom.Y, r);
    const bool bottom = Formulas::PastHighWall(atom.Y, FieldHeight, r);
    if (!(left || right || top || bottom)) continue;

    if ((left && atom.VX < 0) || (right && atom.VX > 0)) atom.VX = -atom.VX;
    if ((top && atom.VY < 0) || (bottom && atom.VY > 0)) atom.VY = -atom.VY;
    // The extra move of an atom outside takes both coordinates, also the untouched one.
    atom.X = Formulas::Rebound(atom.X, atom.VX);
    atom.Y = Formulas::Rebound(atom.Y, atom.VY);
  }
}
