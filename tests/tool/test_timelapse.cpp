// Following a run over time: census lines between the blocks, and PNG frames of the field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool/ToolProcess.h"

#include <zlib.h>

#include <memory>

#include "SettingsTable.h"
#include "SimOptions.h"
#include "TBitmap.h"
#include "uGrid.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CensusLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(out))
    if (line.starts_with("census ")) lines.push_back(line);
  return lines;
}

// The final census section as the one-line form would print it.
std::string FinalCensusAsLine(const std::string& out, long long step) {
  const std::vector<std::string> lines = Lines(out);
  std::string line = "census " + std::to_string(step);
  bool inCensus = false;
  for (const std::string& l : lines) {
    if (l == "census") {
      inCensus = true;
    } else if (inCensus) {
      const auto space = l.find(' ');
      line += " " + l.substr(0, space) + "=" + l.substr(space + 1);
    }
  }
  return line;
}

TEST(Timelapse, CensusLinesFollowTheRunWithoutChangingTheRest) {
  const TToolResult plain = RunTool({"--steps", "600", "--dump-every", "200"});
  const TToolResult followed =
      RunTool({"--steps", "600", "--dump-every", "200", "--census-every", "300"});
  ASSERT_EQ(followed.Status, 0) << followed.Err;

  const std::vector<std::string> census = CensusLines(followed.Out);
  ASSERT_EQ(census.size(), 2u);
  EXPECT_TRUE(census[0].starts_with("census 300 ")) << census[0];
  // After the last step the line says what the final census says.
  EXPECT_EQ(census[1], FinalCensusAsLine(followed.Out, 600));
  // Removing the census lines gives the output without the flag, byte for byte.
  std::string rest;
  for (const std::string& line : Lines(followed.Out))
    if (!line.starts_with("census ")) rest += line + "\n";
  EXPECT_EQ(rest, plain.Out);
}

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The rows "S<TAB>FORMULA<TAB>COUNT" that the census line "census S F=N ..." stands for.
std::string RowsOfCensusLine(const std::string& line) {
  std::istringstream words(line);
  std::string census, step, rows;
  words >> census >> step;
  for (std::string entry; words >> entry;) {
    const auto eq = entry.find('=');
    rows += step + "\t" + entry.substr(0, eq) + "\t" + entry.substr(eq + 1) + "\n";
  }
  return rows;
}

// The census file is the census lines as rows, step 0's first, and takes their place:
// the rest of the output is as without either flag.
TEST(Timelapse, CensusTsvHoldsTheCensusLinesAsRows) {
  const TTempDir dir;
  const fs::path tsv = dir.Path() / "census.tsv";
  const std::vector<std::string> run = {"--steps", "600", "--dump-every", "200"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), run.begin(), run.end());
    return RunTool(more);
  };
  const TToolResult plain = with({});
  const TToolResult lines = with({"--census-every", "100"});
  const TToolResult tabled = with({"--census-every", "100", "--census-tsv", tsv.string()});
  ASSERT_EQ(tabled.Status, 0) << tabled.Err;
  EXPECT_EQ(tabled.Out, plain.Out);

  std::string expected = "step\tformula\tcount\n";
  expected += RowsOfCensusLine(FinalCensusAsLine(RunTool({"--steps", "0"}).Out, 0));
  const std::vector<std::string> census = CensusLines(lines.Out);
  ASSERT_EQ(census.size(), 6u);
  for (const std::string& line : census) expected += RowsOfCensusLine(line);
  EXPECT_EQ(Contents(tsv), expected);
}

TEST(Timelapse, CensusTsvEveryTenStepsUnlessToldAndWholeAfterAFault) {
  const TTempDir dir;
  const fs::path tsv = dir.Path() / "census.tsv";
  const fs::path outside = dir.Path() / "outside";
  std::ofstream(outside) << "keep";
  // Replaced as a frame is: a link at its name is not written through.
  fs::create_symlink(outside, tsv);
  ASSERT_EQ(RunTool({"--steps", "25", "--census-tsv", tsv.string()}).Status, 0);
  EXPECT_FALSE(fs::is_symlink(tsv));
  EXPECT_EQ(Contents(outside), "keep");
  std::set<std::string> steps;
  for (const std::string& row : Lines(Contents(tsv))) steps.insert(row.substr(0, row.find('\t')));
  EXPECT_EQ(steps, (std::set<std::string>{"step", "0", "10", "20"}));
  EXPECT_NE(RunTool({"--help"}).Out.find("(default 10)"), std::string::npos);

  // A fault: the rows up to it, as the trace ends with it.
  const TToolResult fault = RunTool(
      {"--redux", "3e38,3e38,3e38,3e38", "--steps", "300", "--census-tsv", tsv.string()});
  EXPECT_EQ(fault.Status, 1);
  const std::vector<std::string> rows = Lines(Contents(tsv));
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "step\tformula\tcount");
  EXPECT_TRUE(rows.back().starts_with("0\t")) << rows.back();
}

// An 8-bit RGB PNG decoded: its size and pixels, row by row, three bytes each.
struct TDecodedPng {
  std::uint32_t Width = 0, Height = 0;
  std::vector<unsigned char> Rgb;
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Undoes a row's filter (PNG's five), given the row above, in place.
void Unfilter(int type, unsigned char* row, const unsigned char* above, std::size_t size) {
  constexpr std::size_t bpp = 3;
  for (std::size_t i = 0; i < size; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    const int predicted[] = {0, a, b, (a + b) / 2,
                             pa <= pb && pa <= pc ? a : (pb <= pc ? b : c)};
    row[i] = static_cast<unsigned char>(row[i] + predicted[type]);
  }
}

TDecodedPng DecodePng(const std::string& png) {
  if (!png.starts_with("\x89PNG\r\n\x1a\n")) throw std::runtime_error("no PNG signature");
  TDecodedPng image;
  std::string packed;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t size = BigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, size);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), size + 4);
    if (crc != BigEndian(png, at + 8 + size)) throw std::runtime_error("bad CRC in " + type);
    if (type == "IHDR") {
      image.Width = BigEndian(data, 0);
      image.Height = BigEndian(data, 4);
      if (data.substr(8, 5) != std::string("\x08\x02\0\0\0", 5))
        throw std::runtime_error("not 8-bit RGB, uninterlaced");
    }
    if (type == "IDAT") packed += data;
    at += 12 + size;
  }
  const std::size_t stride = 3 * std::size_t{image.Width};
  std::vector<unsigned char> raw((stride + 1) * image.Height);
  uLongf rawSize = raw.size();
  if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK ||
      rawSize != raw.size())
    throw std::runtime_error("the image data does not inflate to its size");
  const std::vector<unsigned char> none(stride, 0);
  for (std::size_t y = 0; y < image.Height; ++y) {
    unsigned char* row = raw.data() + y * (stride + 1);
    const int filter = row[0];
    if (filter > 4) throw std::runtime_error("unknown filter");
    Unfilter(filter, row + 1, y == 0 ? none.data() : image.Rgb.data() + (y - 1) * stride, stride);
    image.Rgb.insert(image.Rgb.end(), row + 1, row + 1 + stride);
  }
  return image;
}

class FramesTest : public ::testing::Test {
protected:
  TTempDir folder_;
  const fs::path& dir_ = folder_.Path();
};

TEST_F(FramesTest, WritesStepZeroAndEveryKthStepAsPng) {
  const TToolResult run =
      RunTool({"--steps", "25", "--frames", dir_.string(), "--frame-every", "10"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000000.png", "frame-000010.png",
                                             "frame-000020.png"}));

  std::ifstream file(dir_ / "frame-000010.png", std::ios::binary);
  const std::string png{std::istreambuf_iterator<char>(file), {}};
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: 800 x 600, 8 bits, RGB.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x03\x20\0\0\x02\x58", 8));
  EXPECT_EQ(png.substr(24, 2), std::string("\x08\x02", 2));
}

// Every pixel of a frame is the pixel of the world's drawing at that step; a colour is
// 0x00BBGGRR (O atoms red, C blue).
TEST_F(FramesTest, AFrameHoldsEveryPixelOfTheWorldsDrawing) {
  const TToolResult run =
      RunTool({"--steps", "20", "--frames", dir_.string(), "--frame-every", "20"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const TDecodedPng png = DecodePng(Contents(dir_ / "frame-000020.png"));
  ASSERT_EQ(png.Width, static_cast<std::uint32_t>(FieldWidth));
  ASSERT_EQ(png.Height, static_cast<std::uint32_t>(FieldHeight));

  const TSimOptions defaults = ParseSimOptions({});
  const std::unique_ptr<TGrid> world = BuildWorld(TableOf(defaults.Counts, defaults.Redux));
  for (int step = 0; step < 20; ++step) world->Step();
  TBitmap drawn(FieldWidth, FieldHeight);
  world->Draw(drawn);

  long long differing = 0, red = 0, blue = 0;
  for (int y = 0; y < FieldHeight; ++y) {
    for (int x = 0; x < FieldWidth; ++x) {
      const TColor colour = drawn.Pixel(x, y);
      const unsigned char* rgb = &png.Rgb[3 * (static_cast<std::size_t>(y) * FieldWidth + x)];
      differing += rgb[0] != (colour & 0xFF) || rgb[1] != ((colour >> 8) & 0xFF) ||
                   rgb[2] != ((colour >> 16) & 0xFF);
      red += rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 0;
      blue += rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 255;
    }
  }
  EXPECT_EQ(differing, 0);
  // Six O atoms and four C atoms: discs of their colours, not only black.
  EXPECT_GT(red, 6 * 50);
  EXPECT_GT(blue, 4 * 50);
}

TEST_F(FramesTest, RefusesAFolderItMayNotWriteTo) {
  TToolResult run;
  if (geteuid() == 0) {
    // Root may write anywhere, so the tool runs as nobody, from a copy nobody can reach.
    TTempDir bin;
    const fs::path tool = bin.Path() / "tolvessa-sim";
    fs::copy_file(TOLVESSA_SIM_PATH, tool);
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bin.Path(), readable);
    fs::permissions(dir_, readable);
    const auto asNobody = [&](std::vector<std::string> args) {
      std::vector<std::string> command = {"setpriv", "--reuid=nobody", "--regid=nogroup",
                                          "--clear-groups", tool.string()};
      command.insert(command.end(), args.begin(), args.end());
      return RunProgram(command);
    };
    try {
      if (asNobody({"--help"}).Status != 0) GTEST_SKIP() << "setpriv cannot run as nobody";
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no setpriv to run as nobody";
    }
    run = asNobody({"--frames", dir_.string()});
    // Once nobody may write there, the same folder is taken: the refusal is the permission.
    fs::permissions(dir_, fs::perms::all);
    EXPECT_EQ(asNobody({"--steps", "0", "--frames", dir_.string()}).Status, 0);
  } else {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    run = RunTool({"--frames", dir_.string()});
    fs::permissions(dir_, fs::perms::owner_all);
  }
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find(dir_.string()), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out, "");
}

}  // namespace
