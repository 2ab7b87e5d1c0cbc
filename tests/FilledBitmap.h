// A bitmap of one colour, for tests that must tell untouched pixels from painted ones.
#pragma once

#include "TBitmap.h"

inline TBitmap Filled(int width, int height, TColor colour) {
  TBitmap bitmap(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, colour);
  return bitmap;
}
