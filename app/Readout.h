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
  // the census costs next to nothing. The rate counts only the time the run is running:
  // while it is not (paused), it is left alone and measured afresh once the run goes on.
  void Update(std::uint64_t step, const TGrid& grid, bool running);
  // The lines to show, refreshed by Update; no rate while paused.
  QStringList Lines(bool paused) const;
  // What shows while a long step is under way: the step it is on.
  static QStringList BusyLines(std::uint64_t step);

private:
  QElapsedTimer clock_;
  std::uint64_t sampleStep_ = 0;
  double stepsPerSecond_ = 0;
  std::uint64_t step_ = 0;
  std::size_t atoms_ = 0;
  QStringList molecules_;
};
