// Painting the world: black field, then one disc per atom, later atoms on top.
#include "Formulas.h"
#include "TBitmap.h"
#include "uGrid.h"

void TGrid::Draw(TBitmap& canvas) const {
  canvas.FillBlack(0, 0, FieldWidth, FieldHeight);
  for (const TAtom& atom : Atoms) {
    canvas.BrushColor = atom.AtomType()->Color;
    const float r = atom.Radius();
    canvas.Ellipse(Formulas::BoxStart(atom.X, r), Formulas::BoxStart(atom.Y, r),
                   Formulas::BoxEnd(atom.X, r), Formulas::BoxEnd(atom.Y, r));
  }
}
