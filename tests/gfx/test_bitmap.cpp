#include "TBitmap.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FilledBitmap.h"

namespace {

// Neither black nor a brush colour used below, so untouched pixels, the outline and the
// interior can all be told apart.
constexpr TColor Grey = 0x00808080;
constexpr TColor Brush = 0x00123456;


// The rows of the image as text: '.' untouched (grey), 'K' black, 'W' brush, '?' anything else.
std::vector<std::string> Picture(const TBitmap& bitmap) {
  std::vector<std::string> rows;
  for (int y = 0; y < bitmap.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor p = bitmap.Pixel(x, y);
      row += p == Grey ? '.' : p == Black ? 'K' : p == Brush ? 'W' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The rule itself, pixel by pixel and without spans: a pixel belongs to the ellipse when
// its centre lies inside or on it (doubled coordinates keep it in integers), and it is
// outline when a horizontal or vertical neighbour does not belong.
// Boxes here are small enough for 64 bits.
bool Inside(long long left, long long top, long long right, long long bottom, long long x,
            long long y) {
  const long long w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return false;
  const long long dx = 2 * x + 1 - (2 * left + w);
  const long long dy = 2 * y + 1 - (2 * top + h);
  return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

TColor Expected(int l, int t, int r, int b, int x, int y) {
  if (!Inside(l, t, r, b, x, y)) return Grey;
  const bool outline = !Inside(l, t, r, b, x - 1, y) || !Inside(l, t, r, b, x + 1, y) ||
                       !Inside(l, t, r, b, x, y - 1) || !Inside(l, t, r, b, x, y + 1);
  return outline ? Black : Brush;
}

struct Box {
  int left, top, right, bottom;
};

std::string Describe(const Box& b) {
  return "Ellipse(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
         std::to_string(b.right) + ", " + std::to_string(b.bottom) + ")";
}

void ExpectEllipseMatchesRule(const Box& box, int width, int height) {
  TBitmap bitmap = Filled(width, height, Grey);
  bitmap.BrushColor = Brush;
  bitmap.Ellipse(box.left, box.top, box.right, box.bottom);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TColor want = Expected(box.left, box.top, box.right, box.bottom, x, y);
      if (bitmap.Pixel(x, y) != want && ++wrong <= 3)
        ADD_FAILURE() << Describe(box) << " pixel (" << x << ", " << y << ") is " << std::hex
                      << bitmap.Pixel(x, y) << ", want " << want;
    }
  EXPECT_EQ(wrong, 0) << Describe(box);
}

// A disc 12 pixels across (an H atom): worked out by hand from the rule.
const std::vector<std::string> Disc12 = {
    "....KKKK....",  //
    "..KKWWWWKK..",  //
    ".KWWWWWWWWK.",  //
    ".KWWWWWWWWK.",  //
    "KWWWWWWWWWWK",  //
    "KWWWWWWWWWWK",  //
    "KWWWWWWWWWWK",  //
    "KWWWWWWWWWWK",  //
    ".KWWWWWWWWK.",  //
    ".KWWWWWWWWK.",  //
    "..KKWWWWKK..",  //
    "....KKKK....",  //
};

TEST(Ellipse, Disc12ByHand) {
  // One pixel of untouched margin all round: the right and bottom edges of the box
  // (columns and rows 12) stay outside.
  TBitmap bitmap = Filled(14, 14, Grey);
  bitmap.BrushColor = Brush;
  bitmap.Ellipse(1, 1, 13, 13);
  std::vector<std::string> want(14, std::string(14, '.'));
  for (int y = 0; y < 12; ++y) want[y + 1].replace(1, 12, Disc12[y]);
  EXPECT_EQ(Picture(bitmap), want);
}

TEST(Ellipse, SmallBoxesByHand) {
  struct Case {
    Box box;
    std::vector<std::string> picture;  // of a 9 x 7 image
  };
  const Case cases[] = {
      {{1, 1, 8, 6},
       {".........",  //
        "..KKKKK..",  //
        ".KWWWWWK.",  //
        ".KWWWWWK.",  //
        ".KWWWWWK.",  //
        "..KKKKK..",  //
        "........."}},
      // Too thin for an interior: all outline.
      {{2, 2, 4, 4},
       {".........",  //
        ".........",  //
        "..KK.....",  //
        "..KK.....",  //
        ".........",  //
        ".........",  //
        "........."}},
      {{3, 3, 4, 4},
       {".........",  //
        ".........",  //
        ".........",  //
        "...K.....",  //
        ".........",  //
        ".........",  //
        "........."}},
      {{0, 1, 9, 4},
       {".........",  //
        ".KKKKKKK.",  //
        "KWWWWWWWK",  //
        ".KKKKKKK.",  //
        ".........",  //
        ".........",  //
        "........."}},
  };
  for (const Case& c : cases) {
    TBitmap bitmap = Filled(9, 7, Grey);
    bitmap.BrushColor = Brush;
    bitmap.Ellipse(c.box.left, c.box.top, c.box.right, c.box.bottom);
    EXPECT_EQ(Picture(bitmap), c.picture) << Describe(c.box);
  }
}

TEST(Ellipse, EveryPixelFollowsTheRule) {
  // A 40 x 30 image; boxes of odd and even sizes, round and flat, inside, across every
  // edge and corner, with negative coordinates, and wholly outside.
  const Box boxes[] = {
      {5, 5, 17, 17},   {5, 5, 18, 18},    {3, 4, 30, 11},   {10, 2, 15, 28},
      {0, 0, 40, 30},   {-6, 10, 6, 22},   {34, 10, 46, 22}, {15, -6, 27, 6},
      {15, 24, 27, 36}, {-7, -7, 8, 8},    {33, 23, 47, 37}, {-20, -15, 60, 45},
      {-30, 5, -10, 9}, {41, 5, 50, 9},    {5, 30, 9, 35},   {-1000, -1000, -990, -990},
      {7, 7, 8, 20},    {7, 7, 20, 8},     {-3, 12, 1, 16},  {39, 12, 43, 16},
  };
  for (const Box& box : boxes) ExpectEllipseMatchesRule(box, 40, 30);
}

TEST(Ellipse, HugeBoxCoveringTheImage) {
  // The image lies deep inside the disc: every pixel is interior, none is outline.
  // Wider than about 55000 pixels the squared sizes no longer fit in 64 bits.
  const Box boxes[] = {
      {-20000, -20000, 20800, 20600},
      {-100000, -100000, 100800, 100600},
      {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2},
  };
  for (const Box& box : boxes) {
    TBitmap bitmap = Filled(80, 60, Grey);
    bitmap.BrushColor = Brush;
    bitmap.Ellipse(box.left, box.top, box.right, box.bottom);
    int brushed = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) brushed += bitmap.Pixel(x, y) == Brush;
    EXPECT_EQ(brushed, 80 * 60) << Describe(box);
  }
}

TEST(Ellipse, CutEdgeIsInteriorNotOutline) {
  // A disc centred on the left edge: the column at the cut shows the brush, since its
  // neighbour beyond the image still belongs to the disc.
  TBitmap bitmap = Filled(20, 20, Grey);
  bitmap.BrushColor = Brush;
  bitmap.Ellipse(-6, 4, 6, 16);
  for (int y = 6; y <= 13; ++y) EXPECT_EQ(bitmap.Pixel(0, y), Brush) << "row " << y;
  EXPECT_EQ(bitmap.Pixel(0, 4), Black);
  EXPECT_EQ(bitmap.Pixel(5, 9), Black);
  EXPECT_EQ(bitmap.Pixel(6, 9), Grey);
}

TEST(Ellipse, Symmetric) {
  for (int w = 1; w <= 41; w += 4)
    for (int h = 1; h <= 41; h += 5) {
      TBitmap bitmap = Filled(w + 2, h + 2, Grey);
      bitmap.BrushColor = Brush;
      bitmap.Ellipse(1, 1, 1 + w, 1 + h);
      for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x) {
          ASSERT_EQ(bitmap.Pixel(x, y), bitmap.Pixel(w + 1 - x, y)) << w << "x" << h;
          ASSERT_EQ(bitmap.Pixel(x, y), bitmap.Pixel(x, h + 1 - y)) << w << "x" << h;
        }
      if (w == h) {
        const auto picture = Picture(bitmap);
        for (int y = 0; y < h + 2; ++y)
          for (int x = 0; x < w + 2; ++x) ASSERT_EQ(picture[y][x], picture[x][y]) << w;
      }
    }
}

TEST(Ellipse, DegenerateBoxDrawsNothing) {
  const Box boxes[] = {
      {5, 5, 5, 10}, {5, 5, 10, 5}, {10, 5, 5, 10}, {5, 10, 10, 5}, {8, 8, 4, 4}, {6, 6, 6, 6},
  };
  for (const Box& box : boxes) {
    TBitmap bitmap = Filled(16, 16, Grey);
    bitmap.BrushColor = Brush;
    bitmap.Ellipse(box.left, box.top, box.right, box.bottom);
    EXPECT_EQ(Picture(bitmap), std::vector<std::string>(16, std::string(16, '.')))
        << Describe(box);
  }
}

TEST(FillBlack, CutOffAtTheImage) {
  struct Rect {
    int x, y, width, height;
  };
  const Rect rects[] = {
      {2, 3, 5, 4},          {0, 0, 12, 10},       {-3, -2, 6, 5},     {9, 7, 10, 10},
      {-5, 4, 100, 2},       {4, -5, 2, 100},      {12, 0, 3, 3},      {0, 10, 3, 3},
      {-8, -8, 8, 8},        {3, 3, 0, 4},         {3, 3, 4, 0},       {3, 3, -2, 4},
      {5, 5, INT_MAX, 2},    {INT_MIN, 1, INT_MAX, 2},
  };
  for (const Rect& r : rects) {
    TBitmap bitmap = Filled(12, 10, Grey);
    bitmap.FillBlack(r.x, r.y, r.width, r.height);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const long long rx = r.x, ry = r.y;
        const bool in = x >= rx && x < rx + r.width && y >= ry && y < ry + r.height;
        ASSERT_EQ(bitmap.Pixel(x, y), in ? Black : Grey)
            << "FillBlack(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height
            << ") at (" << x << ", " << y << ")";
      }
  }
}

// A fill clears what it covers and only that: the part of a disc past the filled width
// stays, and a later fill that covers it clears it too (the bitmap remembers it as
// painted, though the first fill reached part of its box).
TEST(FillBlack, PartOfADiscBeyondTheFillStaysUntilAFillCoversIt) {
  constexpr int W = 900, H = 600;
  TBitmap image(W, H);
  image.BrushColor = Brush;
  image.Ellipse(770, 280, 834, 344);  // straddles x = 800
  const TBitmap drawn = image;
  image.FillBlack(0, 0, 800, H);
  int beyond = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      ASSERT_EQ(image.Pixel(x, y), x < 800 ? Black : drawn.Pixel(x, y)) << x << ", " << y;
      beyond += x >= 800 && drawn.Pixel(x, y) == Brush;
    }
  ASSERT_GT(beyond, 500);
  image.FillBlack(0, 0, W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(image.Pixel(x, y), Black) << x << ", " << y;
}

TEST(TBitmap, NewImageIsBlackAndNegativeSizesAreEmpty) {
  const TBitmap image(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) ASSERT_EQ(image.Pixel(x, y), Black);

  TBitmap empty(-4, 3);
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 3);
  // Nothing to draw on, and nothing may be written.
  empty.Ellipse(-5, -5, 5, 5);
  empty.FillBlack(0, 0, 10, 10);
}

// Colours go in and come out as 0x00BBGGRR; the stored words are 0xFFRRGGBB, which is
// QImage's RGB32: in memory on a little-endian machine B, G, R, FF.
TEST(TBitmap, BitsAreRowsTopFirstInTheBackingStoreLayout) {
  TBitmap image(3, 2);
  image.SetPixel(2, 1, 0x00332211);
  EXPECT_EQ(image.Pixel(2, 1), 0x00332211u);
  EXPECT_EQ(image.Bits()[1 * 3 + 2], 0xFF112233u);
  if constexpr (std::endian::native == std::endian::little) {
    unsigned char bytes[4];
    std::memcpy(bytes, &image.Bits()[5], 4);
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0xFF);
  }
  // The brush is stored converted; the outline and a new pixel are opaque black.
  TBitmap disc(6, 6);
  disc.BrushColor = 0x00665544;
  EXPECT_EQ(TColor{disc.BrushColor}, 0x00665544u);
  disc.Ellipse(0, 0, 6, 6);
  EXPECT_EQ(std::as_const(disc).Bits()[3 * 6 + 3], 0xFF445566u);
  EXPECT_EQ(std::as_const(disc).Bits()[3 * 6 + 0], 0xFF000000u);
  EXPECT_EQ(TBitmap(1, 1).Bits()[0], 0xFF000000u);
}

TEST(TBitmap, ColourConversionsAreInverse) {
  for (const TColor colour : {Black, White, Grey, Brush, TColor{0x000000FF}, TColor{0x00FF0000}}) {
    EXPECT_EQ(ColorOf(PixelOf(colour)), colour) << std::hex << colour;
    EXPECT_EQ(PixelOf(colour) >> 24, 0xFFu) << std::hex << colour;
  }
  // Whatever the top byte of a colour, the stored pixel is opaque and keeps R, G and B.
  EXPECT_EQ(PixelOf(0xAB010203), 0xFF030201u);
}

// A bitmap is drawn on frame after frame: what one frame left behind must never show
// through the next, and cached disc shapes must not be mistaken for each other.
TEST(TBitmap, UsedTwice) {
  const auto allBlack = [](const TBitmap& bitmap) {
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        if (bitmap.Pixel(x, y) != Black) return false;
    return true;
  };

  // Two clears in a row: the second finds nothing written and must still leave black.
  TBitmap cleared = Filled(12, 10, Grey);
  cleared.FillBlack(0, 0, 12, 10);
  cleared.FillBlack(0, 0, 12, 10);
  EXPECT_TRUE(allBlack(cleared));
  cleared.BrushColor = Brush;
  cleared.Ellipse(2, 2, 9, 8);
  cleared.FillBlack(0, 0, 12, 10);
  cleared.FillBlack(0, 0, 12, 10);
  EXPECT_TRUE(allBlack(cleared));

  // Pixels written through Bits() are cleared like any others.
  TBitmap written(12, 10);
  TPixel* bits = written.Bits();
  bits[0] = PixelOf(Brush);
  bits[5 * 12 + 6] = PixelOf(Grey);
  bits[12 * 10 - 1] = PixelOf(White);
  written.FillBlack(0, 0, 12, 10);
  EXPECT_TRUE(allBlack(written));

  // Two discs of the same width and different heights, one after the other on one bitmap
  // and each alone on a fresh one: every pixel follows the rule both times.
  TBitmap both = Filled(40, 30, Grey);
  both.BrushColor = Brush;
  both.Ellipse(2, 2, 14, 14);
  both.Ellipse(20, 2, 32, 24);
  both.Ellipse(2, 16, 14, 20);
  for (const Box& box : {Box{2, 2, 14, 14}, Box{20, 2, 32, 24}, Box{2, 16, 14, 20}})
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        ASSERT_EQ(both.Pixel(x, y), Expected(box.left, box.top, box.right, box.bottom, x, y))
            << Describe(box) << " at (" << x << ", " << y << ")";
  ExpectEllipseMatchesRule({20, 2, 32, 24}, 40, 30);
  ExpectEllipseMatchesRule({2, 16, 14, 20}, 40, 30);
}

// Every pixel that differs between two images lies in one of the boxes.
int ChangedOutsideBoxes(const TBitmap& before, const TBitmap& after,
                        const std::vector<TBitmap::TBox>& boxes) {
  int outside = 0;
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x) {
      if (before.Pixel(x, y) == after.Pixel(x, y)) continue;
      bool covered = false;
      for (const TBitmap::TBox& b : boxes)
        covered = covered || (x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom);
      outside += !covered;
    }
  return outside;
}

// Small random discs, some of them reaching past the image's edges.
std::vector<Box> RandomDiscs(unsigned& seed, int count, int width, int height) {
  std::vector<Box> discs;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int side = 3 + static_cast<int>((seed >> 8) % 30);
    const int left = static_cast<int>((seed >> 12) % static_cast<unsigned>(width + side)) - side;
    seed = seed * 1103515245u + 12345u;
    const int top = static_cast<int>((seed >> 12) % static_cast<unsigned>(height + side)) - side;
    discs.push_back({left, top, left + side, top + side});
  }
  return discs;
}

// The bitmap says where it changed since its changes were last taken: every changed pixel
// is in a box, across frames of cleared and redrawn discs, partial clears, single pixels,
// writes through Bits(), and more boxes than it keeps apart.
TEST(Changes, CoverEveryChangedPixel) {
  struct Case {
    const char* name;
    int discs;     // per frame
    bool partial;  // the clear leaves a margin
  };
  const Case cases[] = {
      {"a few discs", 5, false},
      {"more discs than boxes kept apart", static_cast<int>(TBitmap::MaxBoxes) + 300, false},
      {"a clear that leaves a margin", 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int W = 120, H = 90;
    TBitmap image(W, H);
    EXPECT_EQ(ChangedOutsideBoxes(Filled(W, H, Grey), image, image.Changes()), 0)
        << "a new image is all changed";
    unsigned seed = 7;
    for (int frame = 0; frame < 6; ++frame) {
      image.ForgetChanges();
      const TBitmap before = image;
      if (c.partial) {
        image.FillBlack(10, 5, W - 30, H - 20);
      } else {
        image.FillBlack(0, 0, W, H);
      }
      image.BrushColor = Brush ^ static_cast<TColor>(frame);
      for (const Box& d : RandomDiscs(seed, c.discs, W, H)) image.Ellipse(d.left, d.top, d.right, d.bottom);
      if (frame == 3) image.SetPixel(W - 1, 0, White);
      ASSERT_EQ(ChangedOutsideBoxes(before, image, image.Changes()), 0) << "frame " << frame;
      for (const TBitmap::TBox& b : image.Changes()) {
        ASSERT_TRUE(b.Left >= 0 && b.Top >= 0 && b.Right <= W && b.Bottom <= H &&
                    b.Left < b.Right && b.Top < b.Bottom);
      }
    }
    image.ForgetChanges();
    const TBitmap before = image;
    image.Bits()[W * H / 2] = PixelOf(Grey);
    EXPECT_EQ(ChangedOutsideBoxes(before, image, image.Changes()), 0) << "a write through Bits()";
  }
}

// A disc moved by a few pixels changes only the boxes of where it was and where it is.
TEST(Changes, AMovedDiscChangesOnlyItsOldAndNewBoxes) {
  TBitmap image(100, 80);
  image.Ellipse(20, 30, 32, 42);
  image.ForgetChanges();
  image.FillBlack(0, 0, 100, 80);
  image.Ellipse(23, 28, 35, 40);
  ASSERT_FALSE(image.Changes().empty());
  const Box old{20, 30, 32, 42}, now{23, 28, 35, 40};
  auto inside = [](const TBitmap::TBox& b, const Box& d) {
    return b.Left >= d.left && b.Top >= d.top && b.Right <= d.right && b.Bottom <= d.bottom;
  };
  for (const TBitmap::TBox& b : image.Changes()) EXPECT_TRUE(inside(b, old) || inside(b, now));
  // Nothing drawn and nothing cleared: nothing changed.
  image.ForgetChanges();
  TBitmap empty(10, 10);
  empty.ForgetChanges();
  empty.FillBlack(0, 0, 10, 10);
  EXPECT_TRUE(empty.Changes().empty());
}

// Frames drawn one after another on one bitmap are the frames drawn each on a fresh one,
// also when a frame of few discs follows one of more discs than the bitmap keeps boxes for.
TEST(TBitmap, FramesInARowAreFramesDrawnAfresh) {
  constexpr int W = 90, H = 70;
  const int many = static_cast<int>(TBitmap::MaxBoxes) + 50;
  TBitmap reused(W, H);
  unsigned seed = 11;
  int frame = 0;
  for (const int count : {4, many, 3, many, 0, 5}) {
    const std::vector<Box> discs = RandomDiscs(seed, count, W, H);
    TBitmap fresh(W, H);
    reused.FillBlack(0, 0, W, H);
    for (TBitmap* image : {&reused, &fresh}) {
      image->BrushColor = Brush;
      for (const Box& d : discs) image->Ellipse(d.left, d.top, d.right, d.bottom);
    }
    ASSERT_EQ(Picture(reused), Picture(fresh)) << "frame " << frame << " of " << count << " discs";
    ++frame;
  }
}

}  // namespace
