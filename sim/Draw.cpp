// Painting the world: black field, then one disc per atom, later atoms on top.
#include "Arithmetic.h"
#include "TBitmap.h"
#include "uGrid.h"

void TGrid::Draw(TBitmap& canvas) const {
  canvas.FillBlack(0, 0, FieldWidth, FieldHeight);
  for (const TAtom& atom : Atoms) {
    canvas.BrushColor = atom.AtomType()->Color;
    const Ext r = atom.Radius();
    canvas.Ellipse(RoundHalfEven(atom.X - r), RoundHalfEven(atom.Y - r),
                   RoundHalfEven(atom.X + r), RoundHalfEven(atom.Y + r));
  }
}
