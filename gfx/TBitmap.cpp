#include "TBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TBitmap::TBitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Black) {}

void TBitmap::FillBlack(int x, int y, int width, int height) {
  const int x0 = std::max(x, 0);
  const int x1 = std::min<long long>(static_cast<long long>(x) + width, width_);
  const int y0 = std::max(y, 0);
  const int y1 = std::min<long long>(static_cast<long long>(y) + height, height_);
  if (x0 >= x1 || y0 >= y1) return;
  if (x0 == 0 && x1 == width_) {
    std::memset(&pixels_[Offset(0, y0)], 0,
                static_cast<std::size_t>(y1 - y0) * static_cast<std::size_t>(width_) *
                    sizeof(TPixel));
    return;
  }
  for (int row = y0; row < y1; ++row) FillSpan(row, x0, x1 - 1, Black);
}

void TBitmap::FillSpan(int y, int from, int to, TPixel colour) {
  if (y < 0 || y >= height_) return;
  from = std::max(from, 0);
  to = std::min(to, width_ - 1);
  if (from > to) return;
  std::fill_n(&pixels_[Offset(from, y)], to - from + 1, colour);
}

namespace {

// The pixels of one row of an ellipse: columns first to last, empty when first > last.
struct TSpan {
  int first;
  int last;
};

// In doubled coordinates a pixel centre x + 1/2 of a box of width w starting at left lies
// at dx = 2x + 1 - (2 left + w) from the centre, and the pixel is inside when
// dx^2 h^2 + dy^2 w^2 <= w^2 h^2. Exact in 64-bit integers for any box of sane size.
TSpan RowSpan(long long left, long long w, long long h, long long dy) {
  const long long w2 = w * w;
  const long long h2 = h * h;
  const long long room = w2 * (h2 - dy * dy);  // dx^2 h^2 must not exceed this
  if (room < 0) return {1, 0};
  // Largest dx of the parity of w - 1 (pixel centres) with dx^2 h^2 <= room.
  long long dx = static_cast<long long>(std::sqrt(static_cast<double>(room) / h2));
  while (dx > 0 && dx * dx * h2 > room) --dx;
  while ((dx + 1) * (dx + 1) * h2 <= room) ++dx;
  if ((dx - (w - 1)) % 2 != 0) --dx;
  if (dx < 0) return {1, 0};
  // Pixel x has dx = 2x + 1 - 2 left - w, so x = (dx + 2 left + w - 1) / 2.
  return {static_cast<int>((-dx + 2 * left + w - 1) / 2),
          static_cast<int>((dx + 2 * left + w - 1) / 2)};
}

}  // namespace

void TBitmap::Ellipse(int left, int top, int right, int bottom) {
  const long long w = static_cast<long long>(right) - left;
  const long long h = static_cast<long long>(bottom) - top;
  if (w <= 0 || h <= 0) return;
  // Only rows that can reach the image are rasterised.
  const int firstRow = std::max(top, 0);
  const int lastRow = static_cast<int>(std::min<long long>(bottom - 1LL, height_ - 1LL));
  if (firstRow > lastRow) return;

  auto spanOf = [&](long long y) -> TSpan {
    if (y < top || y >= bottom) return {1, 0};
    return RowSpan(left, w, h, 2 * (y - top) + 1 - h);
  };
  TSpan above = spanOf(firstRow - 1LL);
  TSpan here = spanOf(firstRow);
  for (int y = firstRow; y <= lastRow; ++y) {
    const TSpan below = spanOf(y + 1LL);
    if (here.first <= here.last) {
      FillSpan(y, here.first, here.last, Black);
      // Inside the outline: both vertical neighbours belong to the ellipse too.
      const int first = std::max({here.first + 1, above.first, below.first});
      const int last = std::min({here.last - 1, above.last, below.last});
      if (above.first <= above.last && below.first <= below.last)
        FillSpan(y, first, last, BrushColor);
    }
    above = here;
    here = below;
  }
}
