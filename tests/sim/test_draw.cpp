#include "TBitmap.h"
#include "SettingsTable.h"
#include "uGrid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FilledBitmap.h"

namespace {

constexpr TColor Grey = 0x00808080;
constexpr TColor Blue = 0x00FF0000;
constexpr TColor DarkGreen = 0x00008000;
constexpr TColor Red = 0x000000FF;


// The interior ('W') of the disc of an H atom, 12 pixels across; its outline and the
// field around it are both black, so the interior alone pins the disc's box.
const std::vector<std::string> Disc12 = {
    "............",  //
    "....WWWW....",  //
    "..WWWWWWWW..",  //
    "..WWWWWWWW..",  //
    ".WWWWWWWWWW.",  //
    ".WWWWWWWWWW.",  //
    ".WWWWWWWWWW.",  //
    ".WWWWWWWWWW.",  //
    "..WWWWWWWW..",  //
    "..WWWWWWWW..",  //
    "....WWWW....",  //
    "............",  //
};

class DrawTest : public ::testing::Test {
protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }
  static void ResetGlobals() {
    AtomModels = BuiltInAtomModels;
    RandomState = 0;
  }

  // A world with these counts of H, C, N, O from the built-in table.
  static std::unique_ptr<TGrid> World(std::array<std::int32_t, 4> counts) {
    TAtomModelTable table = BuiltInAtomModels;
    for (std::size_t i = 0; i < 4; ++i) table[i].Number = counts[i];
    return BuildWorld(table);
  }

  static void Place(TGrid& grid, std::size_t index, float x, float y) {
    grid.Atoms.Items(index).X = x;
    grid.Atoms.Items(index).Y = y;
  }

  // Every pixel of the canvas: white exactly on the interior of one H disc whose box starts
  // at (left, top), black elsewhere in the field.
  static void ExpectOnlyHDisc(const TBitmap& canvas, int left, int top,
                              const std::string& what) {
    int wrong = 0;
    for (int y = 0; y < canvas.Height(); ++y)
      for (int x = 0; x < canvas.Width(); ++x) {
        const int row = y - top, column = x - left;
        const bool interior = row >= 0 && row < 12 && column >= 0 && column < 12 &&
                              Disc12[row][column] == 'W';
        const TColor want = interior ? White : Black;
        if (canvas.Pixel(x, y) != want && ++wrong <= 3)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                        << canvas.Pixel(x, y) << ", want " << want;
      }
    EXPECT_EQ(wrong, 0) << what;
  }
};

TEST_F(DrawTest, BoxEdgesRoundHalfToEven) {
  struct Case {
    float x, y;
    int left, top;
  };
  const Case cases[] = {
      {10.5f, 300, 4, 294},  // 4.5 -> 4, 16.5 -> 16
      {11.5f, 300, 6, 294},  // 5.5 -> 6, 17.5 -> 18
      {9.5f, 300, 4, 294},   // 3.5 -> 4, 15.5 -> 16
      {12.5f, 300, 6, 294},
      {10.4f, 300, 4, 294},
      {10.6f, 300, 5, 294},
      {300, 10.5f, 294, 4},
      {300, 11.5f, 294, 6},
      // X + R is 17.5 - 2^-20 exactly, so the right edge is 17; rounded to float first
      // it would become the tie 17.5 and then 18.
      {11.5f - 0x1p-20f, 300, 5, 294},
      {-0.5f, 300, -6, 294},  // -6.5 -> -6
  };
  for (const Case& c : cases) {
    const auto grid = World({1, 0, 0, 0});
    Place(*grid, 0, c.x, c.y);
    TBitmap canvas(FieldWidth, FieldHeight);
    grid->Draw(canvas);
    ExpectOnlyHDisc(canvas, c.left, c.top,
                    "H at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
  }
}

TEST_F(DrawTest, CentreRowOfHalfwayAtoms) {
  // The same rule seen in one row: outline at left and right - 1, brush between.
  struct Case {
    float x;
    int left, right;
  };
  for (const Case& c : {Case{10.5f, 4, 16}, Case{11.5f, 6, 18}}) {
    const auto grid = World({1, 0, 0, 0});
    Place(*grid, 0, c.x, 300);
    TBitmap canvas(FieldWidth, FieldHeight);
    grid->Draw(canvas);
    for (int x = c.left - 3; x < c.right + 3; ++x) {
      const bool interior = x > c.left && x < c.right - 1;
      EXPECT_EQ(canvas.Pixel(x, 300), interior ? White : Black) << "X " << c.x << " column " << x;
    }
  }
}

TEST_F(DrawTest, DiscsAreCutOffAtTheFieldEdges) {
  struct Case {
    float x, y;
  };
  const Case cases[] = {
      {0, 300},   {800, 300}, {400, 0},   {400, 600},  {0, 0},     {800, 600},
      {-5, 300},  {805, 300}, {400, -5},  {-100, 300}, {900, 300}, {400, -100},
      {400, 700}, {-7, -7},
  };
  for (const Case& c : cases) {
    const auto grid = World({1, 0, 0, 0});
    Place(*grid, 0, c.x, c.y);
    TBitmap canvas = Filled(FieldWidth, FieldHeight, Grey);
    grid->Draw(canvas);
    ExpectOnlyHDisc(canvas, static_cast<int>(c.x) - 6, static_cast<int>(c.y) - 6,
                    "H at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
  }
}

TEST_F(DrawTest, LaterAtomCoversEarlierOutlineIncluded) {
  // An H disc at (100, 100) spans columns 94..105 of row 100, a C disc at (108, 100)
  // columns 96..119. Which element comes first in the table decides which is on top.
  const TAtomModel h = BuiltInAtomModels[0], c = BuiltInAtomModels[1];
  struct Case {
    const char* order;
    TAtomModel first, second;
    TColor at96, at100, at105;
  };
  const Case cases[] = {
      // C on top: its outline cuts into the white, and H's right outline vanishes.
      {"H then C", h, c, Black, Blue, Blue},
      // H on top: its right outline lies on blue.
      {"C then H", c, h, White, White, Black},
  };
  for (const Case& k : cases) {
    ResetGlobals();
    AtomModels[0] = k.first;
    AtomModels[1] = k.second;
    AtomModels[0].Number = AtomModels[1].Number = 1;
    AtomModels[2].Number = AtomModels[3].Number = 0;
    TGrid grid;
    const bool hFirst = grid.Atoms.Items(0).AtomType()->Symbol == "H";
    Place(grid, hFirst ? 0 : 1, 100, 100);
    Place(grid, hFirst ? 1 : 0, 108, 100);
    TBitmap canvas(FieldWidth, FieldHeight);
    grid.Draw(canvas);
    EXPECT_EQ(canvas.Pixel(95, 100), White) << k.order;
    EXPECT_EQ(canvas.Pixel(96, 100), k.at96) << k.order;
    EXPECT_EQ(canvas.Pixel(100, 100), k.at100) << k.order;
    EXPECT_EQ(canvas.Pixel(105, 100), k.at105) << k.order;
    EXPECT_EQ(canvas.Pixel(106, 100), Blue) << k.order;
  }
}

TEST_F(DrawTest, WorldWithoutAtomsIsAllBlack) {
  const std::array<std::int32_t, 4> tables[] = {{0, 0, 0, 0}, {0, -1, -7, 0}};
  for (const auto& counts : tables) {
    const auto grid = World(counts);
    ASSERT_EQ(grid->Atoms.Count(), 0u);
    TBitmap canvas = Filled(FieldWidth, FieldHeight, Grey);
    grid->Draw(canvas);
    int lit = 0;
    for (int y = 0; y < FieldHeight; ++y)
      for (int x = 0; x < FieldWidth; ++x) lit += canvas.Pixel(x, y) != Black;
    EXPECT_EQ(lit, 0) << counts[0] << "," << counts[1] << "," << counts[2] << "," << counts[3];
  }
}

TEST_F(DrawTest, DefaultColours) {
  const auto grid = World({32, 4, 3, 6});
  TBitmap canvas(FieldWidth, FieldHeight);
  grid->Draw(canvas);
  struct Case {
    const char* symbol;
    TColor colour;
  };
  for (const Case& c : {Case{"H", White}, Case{"C", Blue}, Case{"N", DarkGreen}, Case{"O", Red}}) {
    // The last atom of the element whose centre no later disc reaches.
    const TAtom* shown = nullptr;
    for (std::size_t i = 0; i < grid->Atoms.Count(); ++i) {
      const TAtom& atom = grid->Atoms.Items(i);
      if (atom.AtomType()->Symbol != c.symbol) continue;
      bool covered = false;
      for (std::size_t j = i + 1; j < grid->Atoms.Count(); ++j) {
        const TAtom& later = grid->Atoms.Items(j);
        covered |= std::hypot(later.X - atom.X, later.Y - atom.Y) <= later.Radius() + 1;
      }
      if (!covered) shown = &atom;
    }
    ASSERT_NE(shown, nullptr) << c.symbol;
    EXPECT_EQ(canvas.Pixel(static_cast<int>(shown->X), static_cast<int>(shown->Y)), c.colour)
        << c.symbol << " at (" << shown->X << ", " << shown->Y << ")";
  }
}

TEST_F(DrawTest, ClearsOnlyTheFieldOfALargerCanvas) {
  const auto grid = World({0, 0, 0, 0});
  TBitmap canvas = Filled(900, 700, Grey);
  grid->Draw(canvas);
  int wrong = 0;
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 900; ++x)
      wrong += canvas.Pixel(x, y) != (x < FieldWidth && y < FieldHeight ? Black : Grey);
  EXPECT_EQ(wrong, 0);
}

TEST_F(DrawTest, SmallerCanvasIsCutOff) {
  const auto grid = World({1, 0, 0, 0});
  Place(*grid, 0, 98, 30);
  TBitmap canvas = Filled(100, 40, Grey);
  grid->Draw(canvas);
  ExpectOnlyHDisc(canvas, 92, 24, "H at (98, 30) on 100 x 40");
}

}  // namespace
