#include "Readout.h"

#include "Census.h"
#include "uGrid.h"

namespace {
constexpr qint64 RefreshMs = 250;
// Each refresh weighs the latest quarter second against the past: smoothed over about a
// second.
constexpr double Smoothing = 0.25;
constexpr std::size_t MoleculesShown = 6;
}  // namespace

void TReadout::Update(std::uint64_t step, const TGrid& grid, bool running) {
  step_ = step;
  if (!running) {
    clock_.invalidate();
  } else if (!clock_.isValid()) {
    clock_.start();
    sampleStep_ = step;
  } else {
    const qint64 elapsed = clock_.elapsed();
    if (elapsed < RefreshMs) return;
    if (step >= sampleStep_) {
      const double latest =
          1000.0 * static_cast<double>(step - sampleStep_) / static_cast<double>(elapsed);
      stepsPerSecond_ = stepsPerSecond_ == 0
                            ? latest
                            : stepsPerSecond_ + Smoothing * (latest - stepsPerSecond_);
    }
    clock_.start();
    sampleStep_ = step;
  }

  atoms_ = grid.Atoms.Count();
  molecules_.clear();
  for (const TFormulaCount& entry : MostCommon(TakeCensus(grid), MoleculesShown))
    molecules_ << QStringLiteral("%1 %2").arg(QString::fromStdString(entry.Formula)).arg(entry.Count);
}

QStringList TReadout::Lines(bool paused) const {
  QStringList lines;
  if (paused) {
    lines << QStringLiteral("step %1  (paused)").arg(step_);
  } else {
    lines << QStringLiteral("step %1").arg(step_);
    lines << QStringLiteral("%1 steps/s").arg(stepsPerSecond_, 0, 'f', 0);
  }
  lines << QStringLiteral("%1 atoms").arg(atoms_);
  lines << molecules_;
  return lines;
}

QStringList TReadout::BusyLines(std::uint64_t step) {
  return {QStringLiteral("step %1  (working)").arg(step)};
}
