#include "Readout.h"

#include <cmath>

#include "Census.h"
#include "RunState.h"
#include "uGrid.h"

void TReadout::Update(double nowMs, std::uint64_t step, const TGrid& grid, bool running) {
  step_ = step;
  if (!running) {
    sampling_ = false;
  } else if (!sampling_) {
    sampling_ = true;
    sampleMs_ = nowMs;
    sampleStep_ = step;
  } else {
    const double elapsed = nowMs - sampleMs_;
    if (elapsed < RefreshMs) return;
    if (step >= sampleStep_) {
      const double latest = 1000.0 * static_cast<double>(step - sampleStep_) / elapsed;
      stepsPerSecond_ = stepsPerSecond_ == 0
                            ? latest
                            : stepsPerSecond_ + Smoothing * (latest - stepsPerSecond_);
    }
    sampleMs_ = nowMs;
    sampleStep_ = step;
  }

  atoms_ = grid.Atoms.Count();
  molecules_.clear();
  for (const TFormulaCount& entry : MostCommon(TakeCensus(grid), MoleculesShown))
    molecules_.push_back(entry.Formula + " " + std::to_string(entry.Count));
}

std::vector<std::string> TReadout::Lines(bool paused, int pace) const {
  std::vector<std::string> lines;
  if (paused) {
    lines.push_back("step " + std::to_string(step_) + "  (paused)");
  } else {
    lines.push_back("step " + std::to_string(step_));
    lines.push_back(std::to_string(std::llround(stepsPerSecond_)) + " steps/s");
  }
  lines.push_back(std::to_string(atoms_) + " atoms");
  lines.insert(lines.end(), molecules_.begin(), molecules_.end());
  lines.push_back(pace == TRunState::EveryFrame
                      ? std::string("pace: full speed")
                      : "pace: " + std::to_string(pace) + " steps/s");
  return lines;
}

std::vector<std::string> TReadout::BusyLines(std::uint64_t step) {
  return {"step " + std::to_string(step) + "  (working)"};
}
