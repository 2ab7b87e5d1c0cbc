// What H shows over the running field: the step, the speed, the number of atoms and the
// commonest molecules. Drawn over the presented frame only, never into the back buffer.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <cstdint>

class TGrid;

class TReadout {
public:
  bool Visible = false;

  // Called once per pass while visible; the figures are refreshed a few times a second, so
  // the census costs next to nothing.
  void Update(std::uint64_t step, const TGrid& grid);
  // The lines to show, refreshed by Update.
  QStringList Lines(bool paused) const;

private:
  QElapsedTimer clock_;
  std::uint64_t sampleStep_ = 0;
  double stepsPerSecond_ = 0;
  std::uint64_t step_ = 0;
  std::size_t atoms_ = 0;
  QStringList molecules_;
};
