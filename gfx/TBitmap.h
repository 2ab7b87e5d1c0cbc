// An off-screen raster of 32-bit pixels with a brush colour, filled discs outlined in black,
// and black fill. No Qt, so every pixel can be checked without a display. It keeps a few
// boxes around what changed since it was last shown, so a window need only copy those.
//
// Colours come in and go out as TColor (0x00BBGGRR, red in the low byte), the layout of the
// world's colours. The pixels themselves are kept as 0xFFRRGGBB words, the layout of the
// window system's backing store (QImage::Format_RGB32), so a frame reaches the screen as a
// plain copy: a colour is converted once, when it is set as the brush, never per frame.
#pragma once

#include <cstdint>
#include <vector>

// 0x00BBGGRR: red in the low byte. The same type as the world's colours.
using TColor = std::uint32_t;
// One stored pixel: 0xFFRRGGBB, blue in the low byte and an opaque top byte.
using TPixel = std::uint32_t;

inline constexpr TColor Black = 0x00000000;
inline constexpr TColor White = 0x00FFFFFF;

// The stored form of a colour, and back.
constexpr TPixel PixelOf(TColor colour) {
  return 0xFF000000u | (colour & 0x0000FF00u) | ((colour & 0x000000FFu) << 16) |
         ((colour >> 16) & 0x000000FFu);
}
constexpr TColor ColorOf(TPixel pixel) {
  return (pixel & 0x0000FF00u) | ((pixel & 0x000000FFu) << 16) | ((pixel >> 16) & 0x000000FFu);
}

class TBitmap {
public:
  // A black image; sizes below 0 count as 0.
  TBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour of the pixel at (x, y), inside the image.
  TColor Pixel(int x, int y) const { return ColorOf(pixels_[Offset(x, y)]); }
  void SetPixel(int x, int y, TColor colour) {
    Painted({x, y, x + 1, y + 1});
    pixels_[Offset(x, y)] = PixelOf(colour);
  }
  // The stored pixels (0xFFRRGGBB), row after row, Width() pixels each, top row first, no
  // padding. Writing through the pointer is allowed: the image then no longer knows where
  // it is black, and counts as changed everywhere.
  const TPixel* Bits() const { return pixels_.data(); }
  TPixel* Bits();

  // The fill colour of the discs drawn from now on. Set and read as a TColor, like a
  // field; it keeps the stored form too, so drawing converts nothing.
  class TBrushColor {
  public:
    TBrushColor& operator=(TColor colour) {
      colour_ = colour;
      pixel_ = PixelOf(colour);
      return *this;
    }
    operator TColor() const { return colour_; }
    TPixel Stored() const { return pixel_; }

  private:
    TColor colour_ = White;
    TPixel pixel_ = PixelOf(White);
  };
  TBrushColor BrushColor;

  // Fills the rectangle with black; the parts outside the image are cut off.
  void FillBlack(int x, int y, int width, int height);

  // The ellipse inscribed in the box from (left, top) to (right, bottom), whose left and
  // top edges belong to it and whose right and bottom edges do not: filled with the
  // brush colour and outlined one pixel wide in black. A pixel belongs to the ellipse
  // when its centre lies inside or on it; the outline is each of its pixels with a
  // horizontal or vertical neighbour outside. Parts outside the image are cut off.
  void Ellipse(int left, int top, int right, int bottom);

  // Pixels from (Left, Top) to (Right, Bottom), the right and bottom edges outside, like
  // the box of an ellipse.
  struct TBox {
    int Left, Top, Right, Bottom;
  };
  // Where pixels may have changed since ForgetChanges (since the image was made, at first:
  // all of it). Every changed pixel lies in at least one box; boxes may overlap and hold
  // unchanged pixels too. One box for each disc drawn and each one cleared, until there
  // are MaxBoxes: then they become the one box around them all.
  const std::vector<TBox>& Changes() const { return changes_; }
  void ForgetChanges() { changes_.clear(); }
  static constexpr std::size_t MaxBoxes = 1024;

private:
  std::size_t Offset(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(x);
  }
  void FillSpan(int y, int from, int to, TPixel pixel);

  static constexpr TPixel BlackPixel = PixelOf(Black);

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

  // Adds a box (inside the image, not empty) to a set of boxes.
  static void Cover(std::vector<TBox>& boxes, const TBox& box);
  // Notes a box (inside the image, not empty) about to be drawn in.
  void Painted(const TBox& box) {
    Cover(painted_, box);
    Cover(changes_, box);
  }

  int width_;
  int height_;
  std::vector<TPixel> pixels_;
  // Every pixel outside these boxes is black. A frame clears the whole field and draws a
  // few discs, so clearing only the boxes of the discs before is far cheaper than
  // clearing every pixel, and gives the same image.
  std::vector<TBox> painted_;
  std::vector<TBox> changes_;
  // A world draws discs of a few sizes only, so their rows are computed once per size.
  std::vector<TShape> shapes_;
};
