// tolvessa-sim run as a real process: its output format, its dump schedule, its census,
// its refusals and its faults.
#include "tool/ToolProcess.h"

#include "StateDigest.h"
#include "sim/SimWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One "step N" header with the lines printed under it. Parse fills Step from the header, so the -1
// only marks a block that was never filled.
struct TBlock {
  long long Step = -1;
  std::vector<std::string> Atoms;
};

// The output taken apart: state blocks, then the census or an error line.
struct TDump {
  // Blocks in the order printed. A run stopped by an error keeps the blocks it printed before,
  // while HasCensus stays false.
  std::vector<TBlock> Blocks;
  bool HasCensus = false;
  std::vector<std::string> Census;
  std::vector<std::string> Errors;
  std::vector<std::string> Stray;  // lines that fit nowhere
};

// Reads line by line, and what came before decides what a line means: after an error everything
// but another error is stray, and after "census" everything but an error is a census entry. No
// branch knows the digest line, which would land among the atoms of the last block, so outputs
// with --digest are compared as plain lines instead.
TDump Parse(const std::string& out) {
  TDump dump;
  for (const std::string& line : Lines(out)) {
    if (line.starts_with("error ")) {
      dump.Errors.push_back(line);
    } else if (!dump.Errors.empty()) {
      dump.Stray.push_back(line);
    } else if (dump.HasCensus) {
      dump.Census.push_back(line);
    } else if (line == "census") {
      dump.HasCensus = true;
    } else if (line.starts_with("step ")) {
      // The number starts after the five characters of "step ", so "step 25" gives 25. std::stoll
      // throws when no number follows, which fails the test.
      dump.Blocks.push_back({std::stoll(line.substr(5)), {}});
    } else if (!dump.Blocks.empty()) {
      // Taken unchecked: any text under a step header counts as an atom line, so callers check the
      // number of lines or pass each to ExpectAtomLine.
      dump.Blocks.back().Atoms.push_back(line);
    } else {
      dump.Stray.push_back(line);
    }
  }
  return dump;
}

std::vector<long long> StepsOf(const TDump& dump) {
  std::vector<long long> steps;
  for (const TBlock& block : dump.Blocks) steps.push_back(block.Step);
  return steps;
}

// Splits at any run of whitespace and so loses the spacing, which is why ExpectAtomLine joins the
// fields again and compares.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// Checks one atom line "i X Y VX VY next b0 b1 b2 b3 b4": single spaces, the reals exactly
// as %.9g prints the float they denote, indices within the world.
void ExpectAtomLine(const std::string& line, long long index, long long atoms) {
  const auto fields = Fields(line);
  // Guards the indexing below. In a helper a failed ASSERT returns from the helper alone, and the
  // calling test goes on with its next line.
  ASSERT_EQ(fields.size(), 11u) << line;
  std::string rejoined = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) rejoined += " " + fields[i];
  EXPECT_EQ(rejoined, line) << "spacing";
  EXPECT_EQ(fields[0], std::to_string(index)) << line;
  for (int i = 1; i <= 4; ++i) {
    char printed[32];
    // Reads the text as a float and prints it again. Nine significant digits tell any two floats
    // apart, so only the exact %.9g text survives: "0.1" would fail, because its nearest float
    // prints as 0.100000001.
    std::snprintf(printed, sizeof printed, "%.9g",
                  static_cast<double>(std::strtof(fields[i].c_str(), nullptr)));
    EXPECT_EQ(fields[i], printed) << line;
  }
  // Field 5 is the next atom of the molecule ring and must name an atom, so it starts at 0; the
  // five bond slots after it may also hold -1 for free. Printing the number again catches leading
  // zeros, a plus sign or trailing characters, which std::stoll would let through.
  for (int i = 5; i <= 10; ++i) {
    const long long value = std::stoll(fields[i]);
    EXPECT_EQ(fields[i], std::to_string(value)) << line;
    EXPECT_GE(value, i == 5 ? 0 : -1) << line;
    EXPECT_LT(value, atoms) << line;
  }
}

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

TEST(Tool, StepZeroOfTheDefaultWorld) {
  const TToolResult run = RunTool({"--steps", "0"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  const auto lines = Lines(run.Out);
  // The header, 45 atoms (32 H, 4 C, 3 N and 6 O), then "census" and one line for each of the four
  // elements.
  ASSERT_EQ(lines.size(), 1u + 45u + 5u);
  EXPECT_EQ(lines[0], "step 0");
  EXPECT_EQ(lines[1], "0 0 18 1 -0.666666687 0 -1 -1 -1 -1 -1");
  // The last atom, 44, names itself as next: a ring of one.
  EXPECT_EQ(lines[45], "44 723 321 -0.333333343 0 44 -1 -1 -1 -1 -1");
  for (int i = 0; i < 45; ++i) {
    ExpectAtomLine(lines[1 + i], i, 45);
    // Nothing has met yet: every atom is its own molecule with every slot free.
    EXPECT_TRUE(lines[1 + i].ends_with(" " + std::to_string(i) + " -1 -1 -1 -1 -1"))
        << lines[1 + i];
  }
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 46, lines.end()),
            (std::vector<std::string>{"census", "C 4", "H 32", "N 3", "O 6"}));
  EXPECT_EQ(run.Out.back(), '\n');
}

// The census after the default 1000 steps, for two tables: formulas in Hill order, sorted
// as byte strings, each molecule ring counted once.
TEST(Tool, CensusCountsTheMoleculeRings) {
  struct Case {
    std::vector<std::string> args;
    long long atoms;
    std::vector<std::string> census;
  };
  // Every atom is in exactly one formula, so the rows add up to the counts. In the first table H
  // gives 2+1+10+8+2+6+2+1 = 32 and O gives 1+3+2 = 6. Digits sort before letters, which puts H2O2
  // ahead of HN. A change to the simulation's arithmetic or to the order of its steps can change
  // these lists.
  const Case cases[] = {
      {{}, 45, {"C2H2 1", "CHO 1", "CN 1", "H 10", "H2 4", "H2N 1", "H2O 3", "H2O2 1", "HN 1"}},
      {{"--counts", "60,12,8,15"}, 95,
       {"C 2", "C4H3N 1", "CH 1", "CH2 2", "CH2N 1", "CH2O 1", "CH3NO 1", "H 5", "H2 4",
        "H2N 1", "H2O 12", "H3N 1", "HN 2", "HO 1", "N 1"}},
  };
  for (const Case& c : cases) {
    const TToolResult run = RunTool(c.args);
    ASSERT_EQ(run.Status, 0) << Joined(c.args) << "\n" << run.Err;
    const TDump dump = Parse(run.Out);
    // Neither case passes --dump-every, so the final state is the one block expected.
    ASSERT_EQ(dump.Blocks.size(), 1u);
    ASSERT_TRUE(dump.HasCensus);
    EXPECT_TRUE(dump.Stray.empty() && dump.Errors.empty());
    const TBlock& last = dump.Blocks.back();
    ASSERT_EQ(last.Atoms.size(), static_cast<std::size_t>(c.atoms));
    for (long long i = 0; i < c.atoms; ++i) ExpectAtomLine(last.Atoms[i], i, c.atoms);
    EXPECT_EQ(dump.Census, c.census) << Joined(c.args);
  }
}

// Blocks are due at step 0 and at each multiple of --dump-every, and the final state is printed
// whatever the interval. With 5 and 2 that gives 0, 2, 4 and then 5; with 4 and 2 the last
// multiple is also the final step and appears once. An interval of 0 leaves the final state alone.
TEST(Tool, DumpSchedule) {
  struct Case {
    const char* steps;
    const char* every;
    std::vector<long long> printed;
  };
  const Case cases[] = {
      {"4", "2", {0, 2, 4}},      {"5", "2", {0, 2, 4, 5}}, {"3", "0", {3}},
      {"1", "1", {0, 1}},         {"7", "10", {0, 7}},      {"6", "3", {0, 3, 6}},
      {"0", "0", {0}},
      // Step 0 is the final state here; it is printed once like any other.
      {"0", "3", {0}},
  };
  for (const Case& c : cases) {
    const TToolResult run = RunTool({"--steps", c.steps, "--dump-every", c.every});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TDump dump = Parse(run.Out);
    EXPECT_EQ(StepsOf(dump), c.printed) << "--steps " << c.steps << " --dump-every " << c.every;
    for (const TBlock& block : dump.Blocks) EXPECT_EQ(block.Atoms.size(), 45u);
    EXPECT_TRUE(dump.HasCensus);
  }
}

// Printing a state must not disturb the steps after it. Each block of one long run is compared
// with a separate process that stops at that step, which prints a single block because it has no
// --dump-every.
TEST(Tool, DumpedStateIsTheStateOfAShorterRun) {
  const TDump dumped = Parse(RunTool({"--steps", "5", "--dump-every", "2"}).Out);
  ASSERT_EQ(StepsOf(dumped), (std::vector<long long>{0, 2, 4, 5}));
  for (const TBlock& block : dumped.Blocks) {
    const TDump alone = Parse(RunTool({"--steps", std::to_string(block.Step)}).Out);
    ASSERT_EQ(alone.Blocks.size(), 1u);
    EXPECT_EQ(block.Atoms, alone.Blocks[0].Atoms) << "step " << block.Step;
  }
}

TEST(Tool, CountsShapeTheWorld) {
  const TToolResult empty = RunTool({"--counts", "0,0,0,0", "--steps", "5"});
  EXPECT_EQ(empty.Status, 0);
  // A world without atoms still steps and still prints both headers, with nothing under either.
  EXPECT_EQ(empty.Out, "step 5\ncensus\n");

  // Negative counts make no atoms either.
  EXPECT_EQ(RunTool({"--counts", "-3,0,-1,0", "--steps", "0"}).Out, "step 0\ncensus\n");

  const TToolResult small = RunTool({"--counts", "2,1,0,0", "--steps", "0"});
  EXPECT_EQ(small.Status, 0);
  const TDump dump = Parse(small.Out);
  ASSERT_EQ(dump.Blocks.size(), 1u);
  ASSERT_EQ(dump.Blocks[0].Atoms.size(), 3u);
  // The same draws from the same fresh random source as the default world.
  EXPECT_EQ(dump.Blocks[0].Atoms[0], "0 0 18 1 -0.666666687 0 -1 -1 -1 -1 -1");
  // Elements with a count of zero get no census line.
  EXPECT_EQ(dump.Census, (std::vector<std::string>{"C 1", "H 2"}));
  // Counts are read as the settings table reads them: a leading space, hexadecimal after $.
  EXPECT_EQ(RunTool({"--counts", " 2,$1,0,0", "--steps", "0"}).Out, small.Out);
}

// Outputs are compared as whole texts. Passing the built-in values by hand must give the same
// bytes as passing none, which pins those defaults.
TEST(Tool, ReduxShapesTheRun) {
  const auto run = [](const char* redux) {
    return RunTool({"--steps", "300", "--redux", redux}).Out;
  };
  const std::string plain = RunTool({"--steps", "300"}).Out;
  EXPECT_EQ(run("0.2,0.1,-0.1,-0.3"), plain);
  // Values are rounded to float: this is the same float as 0.2.
  EXPECT_EQ(run("0.20000000001,0.1,-0.1,-0.3"), plain);
  // Only the sign of the fourth value differs, and 300 steps are enough for that to show in the
  // output.
  EXPECT_NE(run("0.2,0.1,-0.1,0.3"), plain);
  // A value too small for a float is taken, rounded to zero.
  const std::string zero = run("0.2,0.1,-0.1,0");
  EXPECT_NE(zero, plain);
  // The smallest positive float is about 1.4e-45, and 1e-46 is less than half of it, so it rounds
  // to zero and must run exactly like a plain 0.
  EXPECT_EQ(run("0.2,0.1,-0.1,1e-46"), zero);
}

TEST(Tool, AValueMayFollowItsFlagAfterAnEqualsSign) {
  const TToolResult joined = RunTool({"--counts=20,3,2,4", "--redux=0.2,0.1,-0.1,0.3",
                                      "--steps=60", "--dump-every=25", "--census-every=30"});
  const TToolResult apart = RunTool({"--counts", "20,3,2,4", "--redux", "0.2,0.1,-0.1,0.3",
                                     "--steps", "60", "--dump-every", "25", "--census-every",
                                     "30"});
  EXPECT_EQ(joined.Status, 0) << joined.Err;
  // Pins the schedule as well, since equal outputs alone would not show that the values had been
  // taken.
  EXPECT_EQ(StepsOf(Parse(joined.Out)), (std::vector<long long>{0, 25, 50, 60}));
  EXPECT_EQ(joined.Out, apart.Out);
}

// A refusal exits with 2, leaves stdout empty and explains itself on the first line of stderr.
TEST(Tool, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the message must show
  };
  // Some values sit just past a limit: 4294967296 is 2^32, one more than 32 bits can hold, and
  // 1e39 is above the largest float, about 3.4e38.
  const Case cases[] = {
      {{"--bogus"}, {"--bogus"}},
      {{"--steps", "3", "extra"}, {"extra"}},
      {{"--counts", "1,2,3"}, {"--counts", "'1,2,3'"}},
      {{"--counts", "1,2,3,4,5"}, {"--counts", "'1,2,3,4,5'"}},
      {{"--counts", "a,b,c,d"}, {"--counts", "'a,b,c,d'"}},
      {{"--counts", "1,2,3,4294967296"}, {"--counts", "'1,2,3,4294967296'"}},
      {{"--counts", "1,,3,4"}, {"--counts", "'1,,3,4'"}},
      {{"--redux", "1,2,3,1e39"}, {"--redux", "'1,2,3,1e39'"}},
      {{"--redux", "x,1,1,1"}, {"--redux", "'x,1,1,1'"}},
      {{"--redux", "1,1,1,nan"}, {"--redux", "'1,1,1,nan'"}},
      {{"--redux", "1,1,1"}, {"--redux", "'1,1,1'"}},
      {{"--steps", "-1"}, {"--steps", "'-1'"}},
      {{"--steps", "abc"}, {"--steps", "'abc'"}},
      {{"--steps", ""}, {"--steps", "''"}},
      {{"--steps", "10x"}, {"--steps", "'10x'"}},
      {{"--dump-every", "1.5"}, {"--dump-every", "'1.5'"}},
      {{"--dump-every", "-2"}, {"--dump-every", "'-2'"}},
      {{"--steps"}, {"--steps"}},
      {{"--counts"}, {"--counts"}},
      {{"--steps", "3", "--redux"}, {"--redux"}},
      {{"--census-every", "-1"}, {"--census-every", "'-1'"}},
      {{"--frames", "/nonexistent/folder"}, {"--frames", "'/nonexistent/folder'"}},
      {{"--frames", TOLVESSA_SIM_PATH}, {"--frames", TOLVESSA_SIM_PATH}},
      {{"--frames", "/tmp", "--frame-every", "0"}, {"--frame-every", "'0'"}},
      {{"--frame-every", "2"}, {"--frame-every", "--frames"}},
      // Only flags that take a value take one after '='.
      {{"--help=anything"}, {"--help", "'anything'"}},
      {{"--help="}, {"--help", "''"}},
      {{"--check-invariants=yes"}, {"--check-invariants", "'yes'"}},
      {{"--digest=yes"}, {"--digest", "'yes'"}},
      {{"--version=2"}, {"--version", "'2'"}},
      {{"--steps="}, {"--steps", "''"}},
      {{"--steps=-1"}, {"--steps", "'-1'"}},
      {{"--redux=1,1,1,-1e39"}, {"--redux", "'1,1,1,-1e39'"}},
      {{"--bogus=1"}, {"'--bogus=1'"}},
      // '--' ends the flags, and the tool takes no operands after it.
      {{"--", "--help"}, {"'--help'"}},
      {{"--steps", "3", "--", "x"}, {"'x'"}},
      // Help is answered where it stands: a refusal before it is still one.
      {{"--steps", "x", "--help"}, {"--steps", "'x'"}},
      {{"--census-tsv"}, {"--census-tsv"}},
      {{"--census-tsv", "/tmp"}, {"--census-tsv", "'/tmp'"}},
      {{"--census-tsv", "/nonexistent/folder/census.tsv"},
       {"--census-tsv", "'/nonexistent/folder/census.tsv'"}},
      {{"--census-tsv", "/tmp/census.tsv", "--census-every", "0"}, {"--census-every", "0"}},
  };
  for (const Case& c : cases) {
    const TToolResult run = RunTool(c.args);
    const std::string what = Joined(c.args);
    EXPECT_EQ(run.Status, 2) << what;
    EXPECT_EQ(run.Out, "") << what;
    // With nothing on stderr this is an empty string, so the searches below fail with a message
    // instead of indexing an empty list.
    const std::string first = Lines(run.Err).empty() ? "" : Lines(run.Err)[0];
    // Only the first line is searched, so a flag named further down does not count.
    for (const std::string& part : c.named)
      EXPECT_NE(first.find(part), std::string::npos) << what << ": " << first;
  }
}

TEST(Tool, HelpPrintsTheUsage) {
  for (const char* flag : {"--help", "-h"}) {
    const TToolResult run = RunTool({flag});
    EXPECT_EQ(run.Status, 0) << flag;
    EXPECT_EQ(run.Err, "") << flag;
    EXPECT_TRUE(run.Out.starts_with("usage: tolvessa-sim")) << run.Out;
    for (const char* documented : {"--counts", "--redux", "--steps", "--dump-every",
                                   "--check-invariants", "--digest", "%.9g", "census", "--steps=",
                                   "nearest float", "stderr"})
      EXPECT_NE(run.Out.find(documented), std::string::npos) << documented;
  }
}

// As GNU tools do: help and version are answered where they stand, and '--' ends the flags.
TEST(Tool, HelpAndVersionWinOverWhatFollowsThem) {
  const std::string help = RunTool({"--help"}).Out;
  const std::string version = RunTool({"--version"}).Out;
  struct Case {
    std::vector<std::string> args;
    // Refers to help or version above, which must outlive the table.
    const std::string& out;
  };
  const Case cases[] = {
      {{"--help", "--bogus"}, help},
      {{"-h", "--steps", "x"}, help},
      {{"--help", "--version"}, help},
      {{"--version", "--steps", "x"}, version},
      {{"--version", "--frames", "/nonexistent/folder"}, version},
      {{"--version", "--help"}, version},
      {{"--steps", "3", "--version", "--counts"}, version},
  };
  for (const Case& c : cases) {
    const TToolResult run = RunTool(c.args);
    const std::string what = Joined(c.args);
    EXPECT_EQ(run.Status, 0) << what << ": " << run.Err;
    EXPECT_EQ(run.Out, c.out) << what;
    EXPECT_EQ(run.Err, "") << what;
  }
  // A closing '--' with nothing after it is accepted and changes nothing.
  const TToolResult ended = RunTool({"--steps", "7", "--digest", "--"});
  EXPECT_EQ(ended.Status, 0) << ended.Err;
  EXPECT_EQ(ended.Out, RunTool({"--steps", "7", "--digest"}).Out);
}

// 3e38 still fits a float, so the arguments are accepted and the fault comes while running. That
// is why the status is 1 here and not the 2 of a refusal.
TEST(Tool, FloatingPointFaultEndsTheRun) {
  // Redux values near the top of the float range overflow the first bonding balance.
  for (const char* every : {"1", "0"}) {
    const TToolResult run =
        RunTool({"--redux", "3e38,3e38,3e38,3e38", "--steps", "300", "--dump-every", every});
    EXPECT_EQ(run.Status, 1) << every;
    const TDump dump = Parse(run.Out);
    EXPECT_EQ(dump.Errors, (std::vector<std::string>{"error Floating point overflow"}));
    EXPECT_TRUE(dump.Stray.empty());
    EXPECT_FALSE(dump.HasCensus);
    EXPECT_TRUE(run.Out.ends_with("error Floating point overflow\n"));
    // The final state is never reached, and with an interval of 0 no other is printed, so the
    // error line stands alone.
    if (std::string(every) == "0") {
      EXPECT_TRUE(dump.Blocks.empty());
      continue;
    }
    // Every step before the fault, each block complete.
    ASSERT_FALSE(dump.Blocks.empty());
    for (std::size_t i = 0; i < dump.Blocks.size(); ++i) {
      EXPECT_EQ(dump.Blocks[i].Step, static_cast<long long>(i));
      EXPECT_EQ(dump.Blocks[i].Atoms.size(), 45u);
    }
    // A full run would print 301 blocks, steps 0 to 300; fewer than 300 shows that it stopped
    // early.
    EXPECT_LT(dump.Blocks.size(), 300u);
  }
}

TEST(Tool, CheckingInvariantsChangesNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        std::vector<std::string>{"--counts", "200,40,30,60", "--steps", "200"}}) {
    const TToolResult plain = RunTool(args);
    std::vector<std::string> checked = args;
    checked.push_back("--check-invariants");
    const TToolResult run = RunTool(checked);
    EXPECT_EQ(run.Status, 0) << Joined(checked) << "\n" << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, plain.Out) << Joined(checked);
  }
}

// The expected digest comes from a world built and stepped inside the test process from the same
// counts and Redux values, so the tool and the library must agree on the state.
TEST(Tool, DigestLineFollowsTheFinalState) {
  struct Case {
    std::vector<std::string> args;
    Counts counts;
    Reduxes redux;
    int steps;
  };
  const Reduxes builtIn = {0.2f, 0.1f, -0.1f, -0.3f};
  const Case cases[] = {
      {{"--steps", "0"}, DefaultCounts, builtIn, 0},
      {{"--steps", "1000", "--dump-every", "400"}, DefaultCounts, builtIn, 1000},
      {{"--counts", "200,40,30,60", "--redux", "0.5,0.1,-0.2,-0.4", "--steps", "300"},
       {200, 40, 30, 60}, {0.5f, 0.1f, -0.2f, -0.4f}, 300},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    const TToolResult plain = RunTool(args);
    args.push_back("--digest");
    const TToolResult run = RunTool(args);
    ASSERT_EQ(run.Status, 0) << Joined(args) << "\n" << run.Err;

    const std::unique_ptr<TGrid> world = MakeWorld(c.counts, c.redux);
    for (int step = 0; step < c.steps; ++step) world->Step();
    char expected[64];
    std::snprintf(expected, sizeof expected, "digest %d %016llx", c.steps,
                  static_cast<unsigned long long>(StateDigest(*world)));

    // The one line more sits between the final state and the census.
    std::vector<std::string> lines = Lines(run.Out);
    const auto census = std::find(lines.begin(), lines.end(), "census");
    // Makes sure there is a line before "census" to look at; it also stops on empty output, where
    // begin and end are the same.
    ASSERT_NE(census, lines.begin()) << Joined(args);
    EXPECT_EQ(*(census - 1), expected) << Joined(args);
    // With the digest line gone, the rest must equal the run without the flag, so --digest adds
    // that line and changes no other.
    lines.erase(census - 1);
    EXPECT_EQ(lines, Lines(plain.Out)) << Joined(args);
  }
}

TEST(Tool, SameArgumentsSameBytes) {
  const std::vector<std::string> args = {"--counts", "100,20,15,30", "--steps", "400",
                                         "--dump-every", "100"};
  const TToolResult first = RunTool(args), second = RunTool(args);
  EXPECT_EQ(first.Status, 0);
  EXPECT_EQ(StepsOf(Parse(first.Out)), (std::vector<long long>{0, 100, 200, 300, 400}));
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not both long
  // outputs.
  EXPECT_TRUE(first.Out == second.Out) << "the two runs differ";
}

}  // namespace
