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

void TReadout::Update(std::uint64_t step, const TGrid& grid) {
  step_ = step;
  if (clock_.isValid() && clock_.elapsed() < RefreshMs) return;
  if (clock_.isValid() && step >= sampleStep_) {
    const double latest = 1000.0 * static_cast<double>(step - sampleStep_) /
                          static_cast<double>(clock_.elapsed());
    stepsPerSecond_ =
        stepsPerSecond_ == 0 ? latest : stepsPerSecond_ + Smoothing * (latest - stepsPerSecond_);
  }
  clock_.start();
  sampleStep_ = step;

  atoms_ = grid.Atoms.Count();
  molecules_.clear();
  for (const TFormulaCount& entry : MostCommon(TakeCensus(grid), MoleculesShown))
    molecules_ << QStringLiteral("%1 %2").arg(QString::fromStdString(entry.Formula)).arg(entry.Count);
}

QStringList TReadout::Lines(bool paused) const {
  QStringList lines;
  lines << QStringLiteral("step %1%2").arg(step_).arg(paused ? QStringLiteral("  (paused)") : QString());
  lines << QStringLiteral("%1 steps/s").arg(stepsPerSecond_, 0, 'f', 0);
  lines << QStringLiteral("%1 atoms").arg(atoms_);
  lines << molecules_;
  return lines;
}
