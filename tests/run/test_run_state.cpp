// The run's state, its keys and its pace, and the readout's lines: what the window and the
// page both show.
#include <gtest/gtest.h>

#include "Readout.h"
#include "RunState.h"
#include "SettingsTable.h"

namespace {

TRunState Running() {
  TRunState run;
  run.WorldBuilt();
  return run;
}

void Press(TRunState& run, std::initializer_list<TRunKey> keys) {
  for (const TRunKey key : keys) run.Press(key);
}

TEST(RunKeys, EachNameIsOneKey) {
  const std::pair<const char*, TRunKey> keys[] = {
      {"Space", TRunKey::Pause},   {"Right", TRunKey::Step}, {"H", TRunKey::Readout},
      {"G", TRunKey::Chart},       {"g", TRunKey::None},
      {"+", TRunKey::Faster},      {"-", TRunKey::Slower},   {"Ctrl+C", TRunKey::CopyFrame},
      {"Ctrl+N", TRunKey::NewRun},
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
    EXPECT_EQ(run.StepsDue(0), c.stepsDue) << c.what;
  }
  TRunState run = Running();
  Press(run, {TRunKey::Pause, TRunKey::Step});
  run.StepBegun();
  EXPECT_EQ(run.StepsDue(0), 0) << "the step asked for is taken once";
  EXPECT_EQ(run.StepsTaken(), 1u);
  EXPECT_TRUE(run.Paused());
}

// Before the world exists the keys belong to the table; once over or closing, to nobody.
TEST(RunState, KeysWorkOnlyWhileTheRunCanGoOn) {
  TRunState before;
  EXPECT_FALSE(before.Press(TRunKey::Pause));
  EXPECT_FALSE(before.Paused());
  for (const bool fail : {true, false}) {
    TRunState run = Running();
    fail ? run.Fail() : run.Close();
    for (const TRunKey key : {TRunKey::Pause, TRunKey::Readout, TRunKey::Chart,
                              TRunKey::Faster, TRunKey::CopyFrame})
      EXPECT_FALSE(run.Press(key));
    EXPECT_EQ(run.StepsDue(0), 0);
    EXPECT_FALSE(run.ReadoutShown() || run.ChartShown() || run.Paused());
  }
  TRunState run = Running();
  EXPECT_TRUE(run.Press(TRunKey::Readout));
  EXPECT_TRUE(run.ReadoutShown());
  EXPECT_TRUE(run.Press(TRunKey::Chart));
  EXPECT_TRUE(run.ChartShown());
  run.Press(TRunKey::Chart);
  EXPECT_FALSE(run.ChartShown());
  EXPECT_TRUE(run.Press(TRunKey::CopyFrame));
  EXPECT_FALSE(run.Press(TRunKey::None));
}

// Ctrl+N ends a run whose world exists, or one an error ended, and leaves it taking no step
// and no key; before the world, or once closing, it is no key.
TEST(RunState, ANewRunEndsTheRunOnceItsWorldExistsOrItFailed) {
  EXPECT_EQ(RunKeyOf("Ctrl+N"), TRunKey::NewRun);
  TRunState before;
  EXPECT_FALSE(before.Press(TRunKey::NewRun));
  EXPECT_FALSE(before.NewRunAsked());
  TRunState closing = Running();
  closing.Close();
  EXPECT_FALSE(closing.Press(TRunKey::NewRun));

  TRunState failedToBuild;
  failedToBuild.Fail();
  EXPECT_TRUE(failedToBuild.Press(TRunKey::NewRun));
  for (const bool paused : {false, true}) {
    TRunState run = Running();
    if (paused) run.Press(TRunKey::Pause);
    run.Press(TRunKey::Step);
    EXPECT_TRUE(run.Press(TRunKey::NewRun));
    EXPECT_TRUE(run.NewRunAsked());
    EXPECT_EQ(run.StepsDue(0), 0);
    EXPECT_FALSE(run.Press(TRunKey::Pause));
    EXPECT_EQ(run.Paused(), paused);
  }
  TRunState paced = Running();
  paced.Press(TRunKey::Slower);
  EXPECT_EQ(paced.StepsDue(0), 1);
  paced.Press(TRunKey::NewRun);
  EXPECT_EQ(paced.StepsDue(1000), 0);
  EXPECT_EQ(paced.NextStepDueMs(), std::nullopt);
}

// The steps a front end takes at a pass at `nowMs`: all the pace has made due, unless the
// run pauses on the way.
int TakeDue(TRunState& run, double nowMs) {
  int taken = 0;
  for (int due = run.StepsDue(nowMs); due > 0; --due) {
    run.StepBegun();
    ++taken;
    if (run.StepsDue(nowMs) == 0) break;
  }
  return taken;
}

// A run at the steady pace of this many steps per second.
TRunState AtPace(int rate) {
  TRunState run = Running();
  for (int i = 0; i < 7 && run.Pace() != rate; ++i) run.Press(TRunKey::Slower);
  EXPECT_EQ(run.Pace(), rate);
  return run;
}

// - slows from the default, one step per frame, to 480 steps per second and on down to 15;
// + goes back up to the default. Neither goes past its end.
TEST(RunPace, PlusAndMinusWalkTheLadderOfPaces) {
  TRunState run = Running();
  EXPECT_EQ(run.Pace(), TRunState::EveryFrame);
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(run.Press(TRunKey::Slower));
    seen.push_back(run.Pace());
  }
  for (int i = 0; i < 7; ++i) {
    run.Press(TRunKey::Faster);
    seen.push_back(run.Pace());
  }
  EXPECT_EQ(seen, (std::vector<int>{480, 240, 120, 60, 30, 15, 15, 30, 60, 120, 240, 480, 0, 0}));
  // At the default every pass takes one step, whatever the time.
  for (const double ms : {0.0, 0.0, 1e-3, 5e9}) EXPECT_EQ(run.StepsDue(ms), 1);
  EXPECT_EQ(run.NextStepDueMs(), std::nullopt);
}

// Passes at given times, each taking every step due: the first at once, then one every
// 1/60 s counted from the start (never from the last pass, so no rounding accumulates),
// a backlog up to a quarter second caught up, a longer one dropped.
TEST(RunPace, ASteadyPaceMakesItsStepsDueOnTheClock) {
  struct Pass {
    double ms;
    std::uint64_t stepsTaken;
  };
  const Pass passes[] = {
      {1000, 1},   // the first step at once
      {1010, 1},   {1016, 1},
      {1017, 2},   // the second 16.7 ms after the first
      {1100, 7},   {1300, 19},  {1500, 31},  {1700, 43},  {1900, 55},
      {2000, 61},  // 60 steps in the second after the first
      {2250, 76},  // 15 behind, a quarter second: caught up
      {2517, 77},  // 16 behind: afresh, one step now
      {2533, 77},  {2534, 78},
  };
  TRunState run = AtPace(60);
  for (const Pass& pass : passes) {
    TakeDue(run, pass.ms);
    EXPECT_EQ(run.StepsTaken(), pass.stepsTaken) << "at " << pass.ms << " ms";
  }
  EXPECT_DOUBLE_EQ(*run.NextStepDueMs(), 2517 + 2 * 1000.0 / 60);

  // Frames of a 60 Hz display at 480 steps per second: 8 steps a frame, 480 a second.
  TRunState fast = AtPace(480);
  ASSERT_EQ(TakeDue(fast, 0), 1);
  for (int frame = 1; frame <= 60; ++frame) {
    const int due = TakeDue(fast, frame == 60 ? 1000.0 : frame * 1000.0 / 60);
    EXPECT_TRUE(due >= 7 && due <= 9) << "frame " << frame << ": " << due;
  }
  EXPECT_EQ(fast.StepsTaken(), 481u);
}

// A pause, a step asked for, or another pace starts the schedule afresh at the next pass:
// no burst after a pause, no stall after slowing down.
TEST(RunPace, APauseOrANewPaceStartsTheScheduleAfresh) {
  TRunState run = AtPace(60);
  for (const double ms : {0, 200, 400, 600, 800, 1000}) TakeDue(run, ms);
  ASSERT_EQ(run.StepsTaken(), 61u);
  run.Press(TRunKey::Pause);
  EXPECT_EQ(run.StepsDue(1050), 0);
  EXPECT_EQ(run.NextStepDueMs(), std::nullopt) << "a paused run waits for a key";
  run.Press(TRunKey::Step);
  EXPECT_EQ(TakeDue(run, 1050), 1) << "the step asked for, whatever the pace";
  run.Press(TRunKey::Pause);
  EXPECT_EQ(TakeDue(run, 1200), 1) << "resumed: one step, not the time paused";
  EXPECT_EQ(TakeDue(run, 1210), 0);
  EXPECT_EQ(TakeDue(run, 1217), 1);

  run.Press(TRunKey::Slower);
  ASSERT_EQ(run.Pace(), 30);
  EXPECT_EQ(TakeDue(run, 1220), 1) << "a new pace starts at once";
  EXPECT_EQ(TakeDue(run, 1250), 0);
  EXPECT_EQ(TakeDue(run, 1254), 1);
  EXPECT_DOUBLE_EQ(*run.NextStepDueMs(), 1220 + 2 * 1000.0 / 30);
}

TEST(RunState, PausesAfterTheStepToPauseAt) {
  TRunState run = AtPace(480);
  run.PauseAfter(3);
  EXPECT_EQ(TakeDue(run, 0), 1);
  EXPECT_EQ(TakeDue(run, 100), 2) << "a pass stops at the step to pause at";
  EXPECT_TRUE(run.Paused());
  EXPECT_EQ(run.StepsDue(200), 0);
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
  EXPECT_EQ(readout.Lines(false, 15)[1], "475 steps/s");
}

TEST_F(ReadoutTest, LinesSayTheStepTheAtomsAndTheCommonestMolecules) {
  readout.Update(0, 7, *grid, false);
  const std::vector<std::string> paused = readout.Lines(true, TRunState::EveryFrame);
  ASSERT_GE(paused.size(), 3u);
  EXPECT_EQ(paused[0], "step 7  (paused)");
  EXPECT_EQ(paused[1], "45 atoms");
  // A fresh world holds single atoms only: four formulas, at most six shown; then the pace.
  EXPECT_EQ(std::vector<std::string>(paused.begin() + 2, paused.end()),
            (std::vector<std::string>{"H 32", "O 6", "C 4", "N 3", "pace: full speed"}));

  readout.Update(10, 8, *grid, true);
  const std::vector<std::string> running = readout.Lines(false, TRunState::EveryFrame);
  EXPECT_EQ(running[0], "step 8");
  EXPECT_EQ(running[1], "0 steps/s");
  EXPECT_EQ(running.back(), "pace: full speed");
  EXPECT_EQ(readout.Lines(false, 60).back(), "pace: 60 steps/s");
  EXPECT_EQ(TReadout::BusyLines(12), std::vector<std::string>{"step 12  (working)"});
}

// Ctrl+S saves the run while it can go on; Ctrl+O opens a saved one in place of the table,
// of a run or of a run an error ended, and the run goes on from the step it was saved at.
TEST(RunState, SavedRunsAreSavedWhileRunningAndOpenedAnyTimeButClosing) {
  EXPECT_EQ(RunKeyOf("Ctrl+S"), TRunKey::SaveRun);
  EXPECT_EQ(RunKeyOf("Ctrl+O"), TRunKey::OpenRun);
  EXPECT_EQ(RunKeyOf("S"), TRunKey::None);

  TRunState before, over = Running(), closing = Running(), running = Running();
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
    EXPECT_EQ(run->StepsDue(0), 1);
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
  EXPECT_EQ(paused.StepsDue(0), 0);
  EXPECT_TRUE(paused.Paused());

  // At a steady pace the schedule starts again at the opened step, earlier or later than
  // the run's: its first step is due at once, the next one a step's time later.
  for (const std::uint64_t openedAt : {3u, 5000u}) {
    TRunState steady = Running();
    steady.Press(TRunKey::Slower);  // 480 steps a second
    for (int i = 0; i < 20; ++i) {
      ASSERT_GT(steady.StepsDue(10.0 * i), 0);
      steady.StepBegun();
    }
    steady.WorldOpened(openedAt);
    EXPECT_EQ(steady.StepsDue(1000), 1) << openedAt;
    steady.StepBegun();
    EXPECT_EQ(steady.StepsDue(1000), 0) << openedAt;
    EXPECT_EQ(steady.StepsDue(1000 + 1000.0 / 480), 1) << openedAt;
  }
}

}  // namespace
