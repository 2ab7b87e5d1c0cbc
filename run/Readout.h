// What H shows over the running field: the step, the speed, the number of atoms and the
// commonest molecules. The front end gives the time, so the rules here know no clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TGrid;

class TReadout {
public:
  static constexpr double RefreshMs = 250;
  // Each refresh weighs the latest quarter second against the past: smoothed over about a
  // second.
  static constexpr double Smoothing = 0.25;
  static constexpr std::size_t MoleculesShown = 6;

  // Called once per pass while shown, `nowMs` from any steady clock; the figures are
  // refreshed a few times a second, so the census costs next to nothing. The rate counts
  // only the time the run is running: while it is not (paused), it is left alone and
  // measured afresh once the run goes on.
  void Update(double nowMs, std::uint64_t step, const TGrid& grid, bool running);
  // The lines to show, refreshed by Update; no rate while paused. The last says the pace:
  // steps per second, or TRunState::EveryFrame.
  std::vector<std::string> Lines(bool paused, int pace) const;
  // What shows while a long step is under way: the step it is on.
  static std::vector<std::string> BusyLines(std::uint64_t step);

  double StepsPerSecond() const { return stepsPerSecond_; }

private:
  bool sampling_ = false;
  double sampleMs_ = 0;
  std::uint64_t sampleStep_ = 0;
  double stepsPerSecond_ = 0;
  std::uint64_t step_ = 0;
  std::size_t atoms_ = 0;
  std::vector<std::string> molecules_;
};
