// An off-screen raster: 32-bit pixels laid out 0x00BBGGRR (in memory R, G, B, unused),
// with a brush colour, filled discs outlined in black, and black fill. No Qt, so every
// pixel can be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

using TPixel = std::uint32_t;

inline constexpr TPixel Black = 0x00000000;
inline constexpr TPixel White = 0x00FFFFFF;

class TBitmap {
public:
  // A black image; sizes below 0 count as 0.
  TBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixel Pixel(int x, int y) const { return pixels_[Offset(x, y)]; }
  void SetPixel(int x, int y, TPixel colour) {
    MarkWritten(y, x, x);
    pixels_[Offset(x, y)] = colour;
  }
  // Row after row, Width() pixels each, top row first. Writing through the pointer is
  // allowed: the image then no longer knows where it is black.
  const TPixel* Bits() const { return pixels_.data(); }
  TPixel* Bits();

  // The fill colour of the discs drawn from now on.
  TPixel BrushColor = White;

  // Fills the rectangle with black; the parts outside the image are cut off.
  void FillBlack(int x, int y, int width, int height);

  // The ellipse inscribed in the box from (left, top) to (right, bottom), whose left and
  // top edges belong to it and whose right and bottom edges do not: filled with the
  // brush colour and outlined one pixel wide in black. A pixel belongs to the ellipse
  // when its centre lies inside or on it; the outline is each of its pixels with a
  // horizontal or vertical neighbour outside. Parts outside the image are cut off.
  void Ellipse(int left, int top, int right, int bottom);

private:
  std::size_t Offset(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  void FillSpan(int y, int from, int to, TPixel colour);

  // Every pixel outside a row's written extent is black. A frame clears the whole field
  // and repaints a few discs, so clearing only what was written since is far cheaper
  // than clearing every pixel, and gives the same image.
  struct TExtent {
    int first, last;  // empty when first > last
  };
  void MarkWritten(int y, int from, int to) {
    TExtent& extent = written_[static_cast<std::size_t>(y)];
    if (from < extent.first) extent.first = from;
    if (to > extent.last) extent.last = to;
  }

  // The rows of one ellipse shape, relative to its box: where the ellipse lies and where
  // its interior (inside the outline) lies. Empty spans have first > last.
  struct TShapeRow {
    int first, last;
    int innerFirst, innerLast;
  };
  struct TShape {
    int width, height;
    std::vector<TShapeRow> rows;
  };
  static TShapeRow ShapeRow(long long width, long long height, long long y);
  // Boxes up to this side have their rows computed once; larger ones row by row.
  static constexpr int MaxCachedSide = 256;
  const std::vector<TShapeRow>& ShapeOf(int width, int height);

  int width_;
  int height_;
  std::vector<TPixel> pixels_;
  std::vector<TExtent> written_;
  // A world draws discs of a few sizes only, so their rows are computed once per size.
  std::vector<TShape> shapes_;
};
