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
  void SetPixel(int x, int y, TPixel colour) { pixels_[Offset(x, y)] = colour; }
  // Row after row, Width() pixels each, top row first.
  const TPixel* Bits() const { return pixels_.data(); }
  TPixel* Bits() { return pixels_.data(); }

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

  int width_;
  int height_;
  std::vector<TPixel> pixels_;
};
