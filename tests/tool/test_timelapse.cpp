// Following a run over time: census lines between the blocks, and PNG frames of the field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool/ToolProcess.h"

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
