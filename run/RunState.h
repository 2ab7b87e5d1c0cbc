// The run as every front end has it: running or paused, one step asked for while paused,
// over after an error, closing; what each key of a run does; and how many steps a pass
// takes. Front ends forward their keys by name and show what this says.
#pragma once

#include <cstdint>
#include <string_view>

enum class TRunKey { None, Pause, Step, Readout, Faster, Slower, CopyFrame, SaveRun, OpenRun };

// Keys by the names every front end gives them: "Space", "Right", "H", "+", "-", "Ctrl+C",
// "Ctrl+S" and "Ctrl+O". Any other name, or any other modifier, is no key of a run.
TRunKey RunKeyOf(std::string_view name);

class TRunState {
public:
  static constexpr int MaxStepsPerFrame = 64;

  // A paced run takes more than one step between frames when asked (+ and -): the page,
  // whose frames come at most once a display refresh. The window takes one a frame.
  explicit TRunState(bool paced) : paced_(paced) {}

  // The world exists: from now on the keys of a run work.
  void WorldBuilt() { worldBuilt_ = true; }
  // An error ended the run for good.
  void Fail() { over_ = true; }
  // A saved run was opened, standing after step `step`: the run goes on from it, its steps
  // counted from there, paused if the run was. Also after an error, which it leaves behind.
  void WorldOpened(std::uint64_t step) {
    worldBuilt_ = true;
    over_ = false;
    stepAsked_ = false;
    stepsTaken_ = step;
  }
  // A close was asked for: no step follows.
  void Close() { closing_ = true; }
  // Pauses once the step of this number has been taken; 0 for never.
  void PauseAfter(std::uint64_t step) { pauseAfter_ = step; }

  // Does what the key does; false when it is no key of a run, or the run takes no keys
  // (before its world exists, once over or closing). CopyFrame, SaveRun and OpenRun are the
  // front end's to do; OpenRun is taken also before a world exists and once over.
  bool Press(TRunKey key);

  // Steps the next pass takes: 0 while paused with no step asked for, or once over or
  // closing; 1 for the step asked for; else the steps per frame.
  int StepsDue() const;
  // Call as each step begins: counts it, and pauses after the step to pause at.
  void StepBegun();

  std::uint64_t StepsTaken() const { return stepsTaken_; }
  bool Paused() const { return paused_; }
  bool Over() const { return over_; }
  bool Closing() const { return closing_; }
  bool ReadoutShown() const { return readoutShown_; }
  bool Paced() const { return paced_; }
  int StepsPerFrame() const { return stepsPerFrame_; }

private:
  bool paced_;
  bool worldBuilt_ = false;
  bool over_ = false;
  bool closing_ = false;
  bool paused_ = false;
  bool stepAsked_ = false;
  bool readoutShown_ = false;
  int stepsPerFrame_ = 1;
  std::uint64_t stepsTaken_ = 0;
  std::uint64_t pauseAfter_ = 0;
};
