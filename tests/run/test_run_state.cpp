// The run's state, its keys and its pace, and the readout's lines: what the window and the
// page both show.
#include <gtest/gtest.h>

#include "Readout.h"
#include "RunState.h"
#include "SettingsTable.h"

namespace {

TRunState Running(bool paced = false) {
  TRunState run(paced);
  run.WorldBuilt();
  return run;
}

void Press(TRunState& run, std::initializer_list<TRunKey> keys) {
  for (const TRunKey key : keys) run.Press(key);
}

TEST(RunKeys, EachNameIsOneKey) {
  const std::pair<const char*, TRunKey> keys[] = {
      {"Space", TRunKey::Pause},   {"Right", TRunKey::Step}, {"H", TRunKey::Readout},
      {"+", TRunKey::Faster},      {"-", TRunKey::Slower},   {"Ctrl+C", TRunKey::CopyFrame},
      {"h", TRunKey::None},        {"Ctrl+Q", TRunKey::None}, {"", TRunKey::None},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(RunKeyOf(name), key) << name;
}

// Keys given one after another, in one batch, with no pass between them.
TEST(RunState, APauseTakesNoStepAndRightTakesExactlyOne) {
  struct Case {
    const char* what;
    std::initializer_list<TRunKey> keys;
    int stepsDue;
  };
  const Case cases[] = {
      {"running", {}, 1},
      {"paused", {TRunKey::Pause}, 0},
      {"paused, then Right", {TRunKey::Pause, TRunKey::Step}, 1},
      {"Right twice is one step", {TRunKey::Pause, TRunKey::Step, TRunKey::Step}, 1},
      {"Right while running, then paused", {TRunKey::Step, TRunKey::Pause}, 0},
      {"Right, resumed and paused again", {TRunKey::Pause, TRunKey::Step, TRunKey::Pause,
                                           TRunKey::Pause}, 0},
      {"resumed", {TRunKey::Pause, TRunKey::Pause}, 1},
  };
  for (const Case& c : cases) {
    TRunState run = Running();
    Press(run, c.keys);
    EXPECT_EQ(run.StepsDue(), c.stepsDue) << c.what;
  }
  TRunState run = Running();
  Press(run, {TRunKey::Pause, TRunKey::Step});
  run.StepBegun();
  EXPECT_EQ(run.StepsDue(), 0) << "the step asked for is taken once";
  EXPECT_EQ(run.StepsTaken(), 1u);
  EXPECT_TRUE(run.Paused());
}

// Before the world exists the keys belong to the table; once over or closing, to nobody.
TEST(RunState, KeysWorkOnlyWhileTheRunCanGoOn) {
  TRunState before(true);
  EXPECT_FALSE(before.Press(TRunKey::Pause));
  EXPECT_FALSE(before.Paused());
  for (const bool fail : {true, false}) {
    TRunState run = Running(true);
    fail ? run.Fail() : run.Close();
    for (const TRunKey key : {TRunKey::Pause, TRunKey::Readout, TRunKey::Faster,
                              TRunKey::CopyFrame})
      EXPECT_FALSE(run.Press(key));
    EXPECT_EQ(run.StepsDue(), 0);
    EXPECT_FALSE(run.ReadoutShown() || run.Paused());
  }
  TRunState run = Running();
  EXPECT_TRUE(run.Press(TRunKey::Readout));
  EXPECT_TRUE(run.ReadoutShown());
  EXPECT_TRUE(run.Press(TRunKey::CopyFrame));
  EXPECT_FALSE(run.Press(TRunKey::None));
}

// + and - double and halve the steps between frames from 1 to 64; a run that is not paced
// (the window's) takes one a frame and leaves + and - to others.
TEST(RunState, FasterAndSlowerSetTheStepsPerFrameOfAPacedRun) {
  TRunState paced = Running(true);
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    paced.Press(TRunKey::Faster);
    seen.push_back(paced.StepsDue());
  }
  for (int i = 0; i < 7; ++i) {
    paced.Press(TRunKey::Slower);
    seen.push_back(paced.StepsPerFrame());
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 4, 8, 16, 32, 64, 64, 32, 16, 8, 4, 2, 1, 1}));
  Press(paced, {TRunKey::Faster, TRunKey::Pause, TRunKey::Step});
  EXPECT_EQ(paced.StepsDue(), 1) << "a step asked for is one step";

  TRunState window = Running(false);
  EXPECT_FALSE(window.Press(TRunKey::Faster));
  EXPECT_EQ(window.StepsDue(), 1);
}

TEST(RunState, PausesAfterTheStepToPauseAt) {
  TRunState run = Running(true);
  run.PauseAfter(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_GT(run.StepsDue(), 0);
    run.StepBegun();
  }
  EXPECT_TRUE(run.Paused());
  EXPECT_EQ(run.StepsDue(), 0);
  EXPECT_EQ(run.StepsTaken(), 3u);
}

class ReadoutTest : public ::testing::Test {
protected:
  void TearDown() override {
    AtomModels = BuiltInAtomModels;
    RandomState = 0;
  }
  std::unique_ptr<TGrid> grid = BuildWorld(BuiltInAtomModels);
  TReadout readout;
};

// The rate is refreshed every 250 ms, each refresh weighing a quarter; a pause is no time
// of the run and the rate is measured afresh after it.
TEST_F(ReadoutTest, TheRateIsSmoothedOverTheRunningTimeOnly) {
  struct Sample {
    double ms;
    std::uint64_t step;
    bool running;
    double rate;
  };
  const Sample samples[] = {
      {0, 0, true, 0},         {100, 40, true, 0},     {250, 100, true, 400},
      {500, 300, true, 500},   {600, 900, true, 500},  {5000, 900, false, 500},
      {9000, 900, true, 500},  {9250, 1000, true, 475},
  };
  for (const Sample& s : samples) {
    readout.Update(s.ms, s.step, *grid, s.running);
    EXPECT_DOUBLE_EQ(readout.StepsPerSecond(), s.rate) << "at " << s.ms << " ms";
  }
  EXPECT_EQ(readout.Lines(false)[1], "475 steps/s");
}

TEST_F(ReadoutTest, LinesSayTheStepTheAtomsAndTheCommonestMolecules) {
  readout.Update(0, 7, *grid, false);
  const std::vector<std::string> paused = readout.Lines(true);
  ASSERT_GE(paused.size(), 3u);
  EXPECT_EQ(paused[0], "step 7  (paused)");
  EXPECT_EQ(paused[1], "45 atoms");
  // A fresh world holds single atoms only: four formulas, at most six shown.
  EXPECT_EQ(std::vector<std::string>(paused.begin() + 2, paused.end()),
            (std::vector<std::string>{"H 32", "O 6", "C 4", "N 3"}));

  readout.Update(10, 8, *grid, true);
  const std::vector<std::string> running = readout.Lines(false, 1);
  EXPECT_EQ(running[0], "step 8");
  EXPECT_EQ(running[1], "0 steps/s");
  EXPECT_EQ(running.back(), "1 step per frame");
  EXPECT_EQ(readout.Lines(false, 64).back(), "64 steps per frame");
  EXPECT_EQ(TReadout::BusyLines(12), std::vector<std::string>{"step 12  (working)"});
}

// Ctrl+S saves the run while it can go on; Ctrl+O opens a saved one in place of the table,
// of a run or of a run an error ended, and the run goes on from the step it was saved at.
TEST(RunState, SavedRunsAreSavedWhileRunningAndOpenedAnyTimeButClosing) {
  EXPECT_EQ(RunKeyOf("Ctrl+S"), TRunKey::SaveRun);
  EXPECT_EQ(RunKeyOf("Ctrl+O"), TRunKey::OpenRun);
  EXPECT_EQ(RunKeyOf("S"), TRunKey::None);

  TRunState before(false), over = Running(), closing = Running(), running = Running();
  over.Fail();
  closing.Close();
  EXPECT_FALSE(before.Press(TRunKey::SaveRun));
  EXPECT_FALSE(over.Press(TRunKey::SaveRun));
  EXPECT_FALSE(closing.Press(TRunKey::SaveRun));
  EXPECT_TRUE(running.Press(TRunKey::SaveRun));
  EXPECT_TRUE(before.Press(TRunKey::OpenRun));
  EXPECT_TRUE(over.Press(TRunKey::OpenRun));
  EXPECT_TRUE(running.Press(TRunKey::OpenRun));
  EXPECT_FALSE(closing.Press(TRunKey::OpenRun));

  for (TRunState* run : {&before, &over, &running}) {
    run->PauseAfter(502);
    run->WorldOpened(500);
    EXPECT_EQ(run->StepsTaken(), 500u);
    EXPECT_FALSE(run->Over());
    EXPECT_EQ(run->StepsDue(), 1);
    EXPECT_TRUE(run->Press(TRunKey::Pause));
    EXPECT_TRUE(run->Press(TRunKey::Pause));
    run->StepBegun();
    run->StepBegun();
    EXPECT_TRUE(run->Paused()) << "paused after step 502";
  }
  // Opened while paused, the run stays paused; a step asked for before is forgotten.
  TRunState paused = Running();
  paused.Press(TRunKey::Pause);
  paused.Press(TRunKey::Step);
  paused.WorldOpened(7);
  EXPECT_EQ(paused.StepsDue(), 0);
  EXPECT_TRUE(paused.Paused());
}

}  // namespace
