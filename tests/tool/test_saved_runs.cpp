// Runs saved with --save and resumed with --load: the resumed run is the one that was saved,
// step for step, on both extended types and across them; a file that is no whole saved run
// is refused, naming it; the table flags have no place beside --load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool/ToolProcess.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The tool on each extended type built here.
std::vector<std::string> Tools() {
  std::vector<std::string> tools = {TOLVESSA_SIM_PATH};
#ifdef TOLVESSA_SIM_SOFT_PATH
  tools.push_back(TOLVESSA_SIM_SOFT_PATH);
#endif
  return tools;
}

TToolResult RunWith(const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), tool);
  return RunProgram(std::move(args));
}

// A run saved at step 500 and resumed for 1,500 steps prints, from its first block on, what
// one run of 2,000 steps prints from step 500 on, states and digest alike; saved by one
// extended type and resumed by the other as well.
TEST(SavedRun, ResumesAsIfItHadNeverStopped) {
  const std::vector<std::string> tools = Tools();
  struct Case {
    const char* counts;
    const char* dumpEvery;
  };
  for (const Case& c : {Case{"32,4,3,6", "1"}, Case{"200,40,30,60", "10"}}) {
    const TToolResult whole = RunWith(tools[0], {"--counts", c.counts, "--steps", "2000",
                                             "--dump-every", c.dumpEvery, "--digest"});
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    const std::size_t from = whole.Out.find("step 500\n");
    ASSERT_NE(from, std::string::npos);
    const std::string expected = whole.Out.substr(from);

    const TTempDir dir;
    std::vector<std::string> saved;
    for (std::size_t t = 0; t < tools.size(); ++t) {
      SCOPED_TRACE(tools[t] + " --counts " + c.counts);
      const std::string file = (dir.Path() / ("run" + std::to_string(t))).string();
      const TToolResult first = RunWith(tools[t], {"--counts", c.counts, "--steps", "500", "--save", file});
      ASSERT_EQ(first.Status, 0) << first.Err;
      saved.push_back(Contents(file));
      for (const std::string& resumer : tools) {
        const TToolResult resumed =
            RunWith(resumer, {"--load", file, "--steps", "1500", "--dump-every", c.dumpEvery, "--digest"});
        EXPECT_EQ(resumed.Status, 0) << resumed.Err;
        EXPECT_TRUE(resumed.Out == expected) << resumer << " differs from one run of 2000 steps";
      }
    }
    // Both types save the same bytes.
    for (const std::string& bytes : saved) EXPECT_TRUE(bytes == saved.front());
  }
}

TEST(SavedRun, TableFlagsAreRefusedBesideLoad) {
  const TTempDir dir;
  const std::string file = (dir.Path() / "run").string();
  ASSERT_EQ(RunTool({"--steps", "10", "--save", file}).Status, 0);
  const std::vector<std::string> refused[] = {
      {"--load", file, "--counts", "1,1,1,1"},
      {"--counts", "1,1,1,1", "--load", file},
      {"--redux=0,0,0,0", "--load", file},
      {"--load", file, "--redux", "0,0,0,0", "--counts", "1,1,1,1"},
  };
  for (const auto& args : refused) {
    const TToolResult run = RunTool(args);
    EXPECT_EQ(run.Status, 2) << args[0];
    EXPECT_EQ(run.Out, "");
    const std::string flag = args[0] == "--load" ? args[2] : args[0].substr(0, args[0].find('='));
    EXPECT_TRUE(run.Err.starts_with("tolvessa-sim: " + flag + ": not with --load")) << run.Err;
  }
}

TEST(SavedRun, AFileThatIsNoWholeSavedRunIsRefusedNamingIt) {
  const TTempDir dir;
  const fs::path good = dir.Path() / "good";
  ASSERT_EQ(RunTool({"--steps", "10", "--save", good.string()}).Status, 0);
  const std::string bytes = Contents(good);
  std::ofstream(dir.Path() / "cut", std::ios::binary) << bytes.substr(0, bytes.size() - 1);
  std::ofstream(dir.Path() / "empty", std::ios::binary);
  std::ofstream(dir.Path() / "text", std::ios::binary) << "step 0\n";
  struct Case {
    const char* name;
    std::string why;
  };
  const Case cases[] = {
      {"cut", "it is cut short (it ends after " + std::to_string(bytes.size() - 1) + " of its " +
                  std::to_string(bytes.size()) + " bytes)"},
      {"empty", "it is empty"},
      {"text", "it is not a saved Tolvessa run"},
      {"missing", "No such file or directory"},
      {"", "Is a directory"},
  };
  // Nothing is written for a run that never began, not even the census file's header.
  const fs::path census = dir.Path() / "census.tsv";
  for (const Case& c : cases) {
    const std::string path = (dir.Path() / c.name).string();
    const TToolResult run = RunTool(
        {"--load", path, "--steps", "5", "--dump-every", "1", "--census-tsv", census.string()});
    EXPECT_EQ(run.Status, 2) << c.name;
    EXPECT_EQ(run.Out, "") << c.name;
    EXPECT_EQ(run.Err, "tolvessa-sim: cannot open " + path + ": " + c.why + "\n");
    EXPECT_FALSE(fs::exists(census)) << c.name;
  }
}

// The file is replaced whole, as a name: a link planted there is replaced, and what it
// points to is untouched. A run that ends in a fault saves nothing.
TEST(SavedRun, IsWrittenWholeAndNeverThroughALink) {
  const TTempDir dir, elsewhere;
  const fs::path outside = elsewhere.Path() / "keep", file = dir.Path() / "run";
  std::ofstream(outside) << "keep";
  fs::create_symlink(outside, file);
  const TToolResult run = RunTool({"--steps", "20", "--save", file.string()});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(Contents(outside), "keep");
  EXPECT_TRUE(Contents(file).starts_with("TOLVESSA"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), {}), 1);

  const fs::path faulted = dir.Path() / "faulted";
  const TToolResult fault = RunTool({"--redux", "3e38,3e38,3e38,3e38", "--steps", "300", "--save", faulted.string()});
  EXPECT_EQ(fault.Status, 1);
  EXPECT_FALSE(fs::exists(fs::symlink_status(faulted)));

  for (const std::string& unwritable : {(dir.Path() / "no-folder" / "run").string(), std::string("")}) {
    const TToolResult refused = RunTool({"--save", unwritable});
    EXPECT_EQ(refused.Status, 2) << unwritable;
    EXPECT_TRUE(refused.Err.starts_with("tolvessa-sim: --save: '" + unwritable + "' is not")) << refused.Err;
  }
}

}  // namespace
