// The run as every front end has it: running or paused, one step asked for while paused,
// over after an error, closing; what each key of a run does; and the pace, how many steps
// a pass takes. Front ends forward their keys by name, pass the time in and show what this
// says.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class TRunKey {
  None, Pause, Step, Readout, Chart, Faster, Slower, CopyFrame, SaveRun, OpenRun, NewRun
};

// Keys by the names every front end gives them: "Space", "Right", "H", "G", "+", "-",
// "Ctrl+C", "Ctrl+S", "Ctrl+O" and "Ctrl+N". Any other name, or any other modifier, is no
// key of a run.
TRunKey RunKeyOf(std::string_view name);

class TRunState {
public:
  // The steady paces + and - choose between, in steps per second, slowest first. Above the
  // fastest comes the default, full speed: as fast as the machine allows (the window takes
  // one step per frame, as fast as frames come; the page as many steps between two display
  // refreshes as fit in its budget).
  static constexpr std::array<int, 6> SteadyRates{15, 30, 60, 120, 240, 480};
  static constexpr int EveryFrame = 0;
  // A steady pace that has fallen this far behind (a step slower than the pace, a window
  // dragged, a page hidden) starts afresh instead of rushing to catch up.
  static constexpr double MostLagMs = 250;

  // The world exists: from now on the keys of a run work.
  void WorldBuilt() { worldBuilt_ = true; }
  // An error ended the run for good.
  void Fail() { over_ = true; }
  // A saved run was opened, standing after step `step`: the run goes on from it, its steps
  // counted from there, paused if the run was. Also after an error, which it leaves behind.
  void WorldOpened(std::uint64_t step) {
    worldBuilt_ = true;
    over_ = false;
    newRunAsked_ = false;
    stepAsked_ = false;
    stepsTaken_ = step;
    RestartSchedule();
  }
  // A close was asked for: no step follows.
  void Close() { closing_ = true; }
  // Pauses once the step of this number has been taken; 0 for never.
  void PauseAfter(std::uint64_t step) { pauseAfter_ = step; }

  // Does what the key does; false when it is no key of a run, or the run takes no keys
  // (before its world exists, once over or closing). CopyFrame, SaveRun and OpenRun are the
  // front end's to do; OpenRun is taken also before a world exists and once over.
  // NewRun works once the world exists, and still after an error: it ends the run, and the
  // front end goes back to the settings table, then starts afresh with a new TRunState.
  bool Press(TRunKey key);

  // Steps the pass at `nowMs` (any steady clock, in milliseconds) takes: 0 while paused
  // with no step asked for, or once over, closing or a new run is asked for; 1 for the
  // step asked for; 1 at the default pace; else the steps the steady pace has made due by
  // then, counted from the first pass after the pace was chosen or the run resumed.
  int StepsDue(double nowMs);
  // While a steady pace has no step due: when its next one falls due. Nothing while the
  // run waits for a key rather than for time.
  std::optional<double> NextStepDueMs() const;
  // Call as each step begins: counts it, and pauses after the step to pause at.
  void StepBegun();

  std::uint64_t StepsTaken() const { return stepsTaken_; }
  bool Paused() const { return paused_; }
  bool Over() const { return over_; }
  bool Closing() const { return closing_; }
  bool NewRunAsked() const { return newRunAsked_; }
  // Whether Ctrl+N would be taken now: a front end that cannot wait to ask may ask before.
  bool NewRunAllowed() const { return (worldBuilt_ || over_) && !closing_; }
  bool ReadoutShown() const { return readoutShown_; }
  bool ChartShown() const { return chartShown_; }
  // Steps per second, or EveryFrame.
  int Pace() const;

private:
  void RestartSchedule() { scheduled_ = false; }
  // Steps the steady pace has made due from the start of its schedule until `nowMs`.
  std::uint64_t ScheduledBy(double nowMs) const;

  bool worldBuilt_ = false;
  bool over_ = false;
  bool closing_ = false;
  bool newRunAsked_ = false;
  bool paused_ = false;
  bool stepAsked_ = false;
  bool readoutShown_ = false;
  bool chartShown_ = false;
  std::size_t paceIndex_ = SteadyRates.size();  // the default, past the steady rates
  std::uint64_t stepsTaken_ = 0;
  std::uint64_t pauseAfter_ = 0;
  // The steady pace's schedule: its first step falls due at scheduleMs_, when the run had
  // taken scheduleStep_ steps.
  bool scheduled_ = false;
  double scheduleMs_ = 0;
  std::uint64_t scheduleStep_ = 0;
};
