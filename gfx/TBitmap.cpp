#include "TBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The pixels of one row of an ellipse: columns first to last, empty when first > last.
struct TSpan {
  int first;
  int last;
};

// An unsigned 128-bit value: the products below need twice the bits of their factors.
struct TWide {
  std::uint64_t high, low;
};

TWide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t low = a0 * b0, cross1 = a1 * b0, cross2 = a0 * b1;
  const std::uint64_t middle = (low >> 32) + (cross1 & 0xFFFFFFFF) + (cross2 & 0xFFFFFFFF);
  return {a1 * b1 + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32),
          (middle << 32) | (low & 0xFFFFFFFF)};
}

// Eight pixels at a time in a loop of fixed length, which the compiler makes a few wide
// stores, then the rest one by one: the spans of a disc are short, and a plain loop of
// unknown length stays one store per pixel.
void FillPixels(TPixel* to, std::size_t count, TPixel pixel) {
  for (; count >= 8; count -= 8, to += 8)
    for (int i = 0; i < 8; ++i) to[i] = pixel;
  for (; count > 0; --count) *to++ = pixel;
}

bool NotAbove(TWide a, TWide b) { return a.high < b.high || (a.high == b.high && a.low <= b.low); }

// In doubled coordinates a pixel centre x + 1/2 of a box of width w starting at left lies
// at dx = 2x + 1 - (2 left + w) from the centre, and the pixel is inside when
// dx^2 h^2 + dy^2 w^2 <= w^2 h^2, that is (dx h)^2 <= w^2 (h^2 - dy^2): exact in 128-bit
// unsigned integers for any box of int sides (w, h < 2^32, dx <= w).
TSpan RowSpan(long long left, long long w, long long h, long long dy) {
  if (w <= 0 || h <= 0 || dy < -h || dy > h) return {1, 0};
  const auto side = static_cast<std::uint64_t>(w), height = static_cast<std::uint64_t>(h);
  const auto across = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const TWide room = Multiply(side * side, height * height - across * across);
  auto fits = [&](long long dx) {
    const std::uint64_t scaled = static_cast<std::uint64_t>(dx) * height;
    return NotAbove(Multiply(scaled, scaled), room);
  };
  // Largest dx of the parity of w - 1 (pixel centres) with (dx h)^2 <= room.
  const double estimate = std::sqrt((std::ldexp(static_cast<double>(room.high), 64) +
                                     static_cast<double>(room.low))) / static_cast<double>(h);
  long long dx = std::min(static_cast<long long>(estimate), w);
  while (dx > 0 && !fits(dx)) --dx;
  while (dx < w && fits(dx + 1)) ++dx;
  if ((dx - (w - 1)) % 2 != 0) --dx;
  if (dx < 0) return {1, 0};
  // Pixel x has dx = 2x + 1 - 2 left - w, so x = (dx + 2 left + w - 1) / 2.
  return {static_cast<int>((-dx + 2 * left + w - 1) / 2),
          static_cast<int>((dx + 2 * left + w - 1) / 2)};
}

}  // namespace

TBitmap::TBitmap(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), BlackPixel) {
  if (width_ > 0 && height_ > 0) changes_.push_back({0, 0, width_, height_});
}

TPixel* TBitmap::Bits() {
  if (width_ > 0 && height_ > 0) {
    const TBox whole{0, 0, width_, height_};
    painted_.assign(1, whole);
    changes_.assign(1, whole);
  }
  return pixels_.data();
}

void TBitmap::Cover(std::vector<TBox>& boxes, const TBox& box) {
  // Once the boxes have become one, later ones mostly fall inside it.
  const auto holds = [&](const TBox& outer) {
    return box.Left >= outer.Left && box.Top >= outer.Top && box.Right <= outer.Right &&
           box.Bottom <= outer.Bottom;
  };
  if (!boxes.empty() && (holds(boxes.front()) || holds(boxes.back()))) return;
  if (boxes.size() < MaxBoxes) {
    boxes.push_back(box);
    return;
  }
  TBox around = box;
  for (const TBox& other : boxes) {
    around.Left = std::min(around.Left, other.Left);
    around.Top = std::min(around.Top, other.Top);
    around.Right = std::max(around.Right, other.Right);
    around.Bottom = std::max(around.Bottom, other.Bottom);
  }
  boxes.assign(1, around);
}

void TBitmap::FillBlack(int x, int y, int width, int height) {
  const TBox fill{std::max(x, 0), std::max(y, 0),
                  static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, width_)),
                  static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, height_))};
  if (fill.Left >= fill.Right || fill.Top >= fill.Bottom) return;
  // What was painted inside the fill turns black, a change; a box wholly inside is all
  // black then, one reaching outside stays as it is.
  std::erase_if(painted_, [&](const TBox& box) {
    const TBox cut{std::max(box.Left, fill.Left), std::max(box.Top, fill.Top),
                   std::min(box.Right, fill.Right), std::min(box.Bottom, fill.Bottom)};
    if (cut.Left >= cut.Right || cut.Top >= cut.Bottom) return false;
    for (int row = cut.Top; row < cut.Bottom; ++row)
      FillPixels(&pixels_[Offset(cut.Left, row)], static_cast<std::size_t>(cut.Right - cut.Left),
                 BlackPixel);
    Cover(changes_, cut);
    return cut.Left == box.Left && cut.Top == box.Top && cut.Right == box.Right &&
           cut.Bottom == box.Bottom;
  });
}

void TBitmap::FillSpan(int y, int from, int to, TPixel pixel) {
  if (y < 0 || y >= height_) return;
  from = std::max(from, 0);
  to = std::min(to, width_ - 1);
  if (from > to) return;
  FillPixels(&pixels_[Offset(from, y)], static_cast<std::size_t>(to - from + 1), pixel);
}

TBitmap::TShapeRow TBitmap::ShapeRow(long long width, long long height, long long y) {
  auto spanOf = [&](long long row) -> TSpan {
    if (row < 0 || row >= height) return {1, 0};
    return RowSpan(0, width, height, 2 * row + 1 - height);
  };
  const TSpan above = spanOf(y - 1), here = spanOf(y), below = spanOf(y + 1);
  TShapeRow row{here.first, here.last, 1, 0};
  // Inside the outline: both vertical neighbours belong to the ellipse too.
  if (here.first <= here.last && above.first <= above.last && below.first <= below.last) {
    row.innerFirst = std::max({here.first + 1, above.first, below.first});
    row.innerLast = std::min({here.last - 1, above.last, below.last});
  }
  return row;
}

const std::vector<TBitmap::TShapeRow>& TBitmap::ShapeOf(int width, int height) {
  for (const TShape& shape : shapes_)
    if (shape.width == width && shape.height == height) return shape.rows;
  TShape& shape = shapes_.emplace_back(TShape{width, height, {}});
  shape.rows.reserve(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) shape.rows.push_back(ShapeRow(width, height, y));
  return shape.rows;
}

void TBitmap::Ellipse(int left, int top, int right, int bottom) {
  const long long w = static_cast<long long>(right) - left;
  const long long h = static_cast<long long>(bottom) - top;
  if (w <= 0 || h <= 0) return;
  // Only rows that can reach the image are drawn.
  const int firstRow = std::max(top, 0);
  const int lastRow = static_cast<int>(std::min<long long>(bottom - 1LL, height_ - 1LL));
  if (firstRow > lastRow) return;

  const TBox box{std::max(left, 0), firstRow,
                 static_cast<int>(std::min<long long>(right, width_)), lastRow + 1};
  if (box.Left >= box.Right) return;
  Painted(box);

  const bool cached = w <= MaxCachedSide && h <= MaxCachedSide;
  const std::vector<TShapeRow>* rows =
      cached ? &ShapeOf(static_cast<int>(w), static_cast<int>(h)) : nullptr;
  for (int y = firstRow; y <= lastRow; ++y) {
    const long long rowInBox = static_cast<long long>(y) - top;
    const TShapeRow row =
        cached ? (*rows)[static_cast<std::size_t>(rowInBox)] : ShapeRow(w, h, rowInBox);
    if (row.first > row.last) continue;
    const int first = static_cast<int>(left + row.first), last = static_cast<int>(left + row.last);
    if (row.innerFirst > row.innerLast) {
      FillSpan(y, first, last, BlackPixel);
      continue;
    }
    // Each pixel written once: the outline at both ends, the interior between.
    const int innerFirst = static_cast<int>(left + row.innerFirst);
    const int innerLast = static_cast<int>(left + row.innerLast);
    FillSpan(y, first, innerFirst - 1, BlackPixel);
    FillSpan(y, innerFirst, innerLast, BrushColor.Stored());
    FillSpan(y, innerLast + 1, last, BlackPixel);
  }
}
