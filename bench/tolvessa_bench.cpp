// Speed of a step, of drawing a frame, of a whole headless pass and of presenting a frame. Each world is built
// from the built-in table with the default mix of elements scaled to the size measured,
// and has run 200 steps before it is measured, so that molecules have grown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Cells.h"
#include "SettingsTable.h"
#include "TBitmap.h"
#include "uGrid.h"

#ifdef TOLVESSA_BENCH_PRESENT
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "FieldView.h"
#endif

namespace {

constexpr int WarmUpSteps = 200;

// The default counts (32, 4, 3, 6) scaled to about `atoms` atoms in all.
TAtomModelTable ScaledTable(int atoms) {
  TAtomModelTable table = BuiltInAtomModels;
  int defaultTotal = 0;
  for (const TAtomModel& model : BuiltInAtomModels) defaultTotal += model.Number;
  for (TAtomModel& model : table)
    model.Number = static_cast<int>(std::lround(1.0 * model.Number * atoms / defaultTotal));
  return table;
}

// A world of about `atoms` atoms that has run WarmUpSteps steps.
std::unique_ptr<TGrid> WarmWorld(int atoms) {
  auto world = BuildWorld(ScaledTable(atoms));
  for (int i = 0; i < WarmUpSteps; ++i) world->Step();
  return world;
}

void ReportAtomSteps(benchmark::State& state, const TGrid& world) {
  state.counters["atoms"] = static_cast<double>(world.Atoms.Count());
  state.counters["per_atom_step"] = benchmark::Counter(
      static_cast<double>(world.Atoms.Count()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A world's speed depends on how far it has run, so every measurement takes a fixed
// number of steps from the same warm world: two builds compare the same steps.
void BM_Step(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(static_cast<int>(state.range(0)));
  for (auto _ : state) world->Step();
  ReportAtomSteps(state, *world);
}
BENCHMARK(BM_Step)->Arg(45)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step)->Arg(450)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step)->Arg(4500)->Iterations(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step)->Arg(20000)->Iterations(5)->Unit(benchmark::kMicrosecond);

// The window search of a step without its collisions: the 4-pixel cell index emptied, and
// each atom in list order visiting the occupied cells of its window, cut to the cells its
// disc can reach as Collide cuts it, then entering its own cell. Each visit only counts.
class TFloorIndex {
public:
  std::uint64_t SearchAndEnter(const TAtomList& atoms) {
    Empty(atoms);
    std::uint64_t visits = 0;
    double largestRadius = 0;
    for (const TAtom& atom : atoms) {
      // A disc entered lies within 2 of its cell's centre: no push moves it here.
      const double near = std::fabs(static_cast<double>(atom.Radius())) + largestRadius + 2;
      std::int32_t firstColumn, lastColumn, firstRow, lastRow;
      if (!NearCells(atom.X, near, firstColumn, lastColumn) ||
          !NearCells(atom.Y, near, firstRow, lastRow)) {
        firstColumn = WindowStart(atom.X);
        lastColumn = WindowEnd(atom.X);
        firstRow = WindowStart(atom.Y);
        lastRow = WindowEnd(atom.Y);
      }
      firstColumn = std::max(firstColumn, 0);
      lastColumn = std::min(lastColumn, CellColumns - 1);
      firstRow = std::max(firstRow, 0);
      lastRow = std::min(lastRow, CellRows - 1);
      if (firstColumn <= lastColumn && firstRow <= lastRow) {
        for (std::uint64_t columns = Span(occupiedColumns_.data(), firstColumn, lastColumn);
             columns != 0; columns &= columns - 1) {
          const int column = firstColumn + std::countr_zero(columns);
          for (std::uint64_t rows = Span(occupiedRows_[column].data(), firstRow, lastRow);
               rows != 0; rows &= rows - 1)
            visits += cells_[column][firstRow + std::countr_zero(rows)] != nullptr;
        }
      }
      Enter(atom);
      largestRadius = std::max(largestRadius, std::fabs(static_cast<double>(atom.Radius())));
    }
    return visits;
  }

private:
  static constexpr std::size_t ColumnBytes = (CellColumns + 7) / 8 + 8;
  static constexpr std::size_t RowBytes = (CellRows + 7) / 8 + 8;

  // Bits first to last of a bitmap, shifted down to bit 0 (at most 57 of them).
  static std::uint64_t Span(const std::uint8_t* bitmap, std::int32_t first, std::int32_t last) {
    std::uint64_t bits;
    std::memcpy(&bits, bitmap + first / 8, sizeof bits);
    const auto width = static_cast<unsigned>(last - first) + 1;
    return (bits >> (first % 8)) & ((std::uint64_t{1} << width) - 1);
  }
  static bool InIndex(std::int32_t column, std::int32_t row) {
    return column >= 0 && column < CellColumns && row >= 0 && row < CellRows;
  }
  void Empty(const TAtomList& atoms) {
    for (const auto& [column, row] : entered_) {
      cells_[column][row] = nullptr;
      occupiedRows_[column][row / 8] = 0;
      occupiedColumns_[column / 8] = 0;
    }
    entered_.clear();
    entered_.reserve(atoms.Count());
  }
  void Enter(const TAtom& atom) {
    const std::int32_t column = CellOf(atom.X), row = CellOf(atom.Y);
    if (!InIndex(column, row)) return;
    cells_[column][row] = &atom;
    occupiedRows_[column][row / 8] |= static_cast<std::uint8_t>(1u << (row % 8));
    occupiedColumns_[column / 8] |= static_cast<std::uint8_t>(1u << (column % 8));
    entered_.emplace_back(column, row);
  }

  std::array<std::uint8_t, ColumnBytes> occupiedColumns_{};
  std::array<std::array<std::uint8_t, RowBytes>, CellColumns> occupiedRows_{};
  std::array<std::array<const TAtom*, CellRows>, CellColumns> cells_{};
  std::vector<std::pair<std::int32_t, std::int32_t>> entered_;
};

// The floor of a step: only the work no step can do without, on the same warm world as
// BM_Step: the motion, the molecules' turns (their three walks and formulas) and the window
// search over the cell index (TFloorIndex). What a step spends beyond it goes to the
// overlap tests, the collisions' responses and bonding. Without collisions the world runs
// on ballistically; the floor's work per step does not depend on where the atoms stand.
void BM_StepFloor(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(static_cast<int>(state.range(0)));
  const auto index = std::make_unique<TFloorIndex>();
  for (auto _ : state) {
    world->MoveAndReflect();
    world->RotateMolecules();
    benchmark::DoNotOptimize(index->SearchAndEnter(world->Atoms));
  }
  ReportAtomSteps(state, *world);
}
BENCHMARK(BM_StepFloor)->Arg(45)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// A step against its floor in one run: two copies of the warm world, one stepped and one
// taken through the floor's work, in turns of a few steps each, so that both see the same
// minutes of a machine whose speed drifts. The counters are each one's time a step and the
// ratio of the two.
void BM_StepOverFloor(benchmark::State& state) {
  const int atoms = static_cast<int>(state.range(0));
  const std::unique_ptr<TGrid> stepped = WarmWorld(atoms), floored = WarmWorld(atoms);
  const auto index = std::make_unique<TFloorIndex>();
  constexpr int Turn = 20;
  using Clock = std::chrono::steady_clock;
  Clock::duration stepTime{}, floorTime{};
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < Turn; ++i) stepped->Step();
    const auto middle = Clock::now();
    for (int i = 0; i < Turn; ++i) {
      floored->MoveAndReflect();
      floored->RotateMolecules();
      benchmark::DoNotOptimize(index->SearchAndEnter(floored->Atoms));
    }
    const auto end = Clock::now();
    stepTime += middle - start;
    floorTime += end - middle;
  }
  const double steps = static_cast<double>(state.iterations()) * Turn;
  const double stepNs = std::chrono::duration<double, std::nano>(stepTime).count() / steps;
  const double floorNs = std::chrono::duration<double, std::nano>(floorTime).count() / steps;
  state.counters["step_ns"] = stepNs;
  state.counters["floor_ns"] = floorNs;
  state.counters["step_over_floor"] = stepNs / floorNs;
}
BENCHMARK(BM_StepOverFloor)->Arg(45)->Iterations(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepOverFloor)->Arg(450)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepFloor)->Arg(450)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepFloor)->Arg(4500)->Iterations(20)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  for (auto _ : state) {
    world->Draw(buffer);
    benchmark::DoNotOptimize(std::as_const(buffer).Bits());
  }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMicrosecond);

// The floor of a frame drawn the plain way: setting every pixel of the 800 x 600 buffer
// to black, and nothing else.
void BM_Clear(benchmark::State& state) {
  TBitmap buffer(FieldWidth, FieldHeight);
  for (auto _ : state) {
    TPixel* pixels = buffer.Bits();
    std::fill_n(pixels, FieldWidth * FieldHeight, PixelOf(Black));
    benchmark::DoNotOptimize(pixels);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMicrosecond);

// What the window does per frame, less presenting it: one step, then one frame drawn.
void BM_Pass(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  for (auto _ : state) {
    world->Step();
    world->Draw(buffer);
    benchmark::DoNotOptimize(std::as_const(buffer).Bits());
  }
}
BENCHMARK(BM_Pass)->Unit(benchmark::kMicrosecond)->Iterations(5000);

#ifdef TOLVESSA_BENCH_PRESENT
// Presenting a frame: what the window's paint does with the back buffer, drawn onto an image
// in the layout of the backing store (on X11 and most desktops, QImage::Format_RGB32).
void BM_Present(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  world->Draw(buffer);
  QImage store(FieldWidth, FieldHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&store);
    painter.drawImage(0, 0, FrameImage(buffer));
    painter.end();
    benchmark::DoNotOptimize(store.constBits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);

// Presenting a frame as the window does: only what changed since the frame before, as the
// repaint region of the bitmap's changes, each rectangle copied with a clip of its own.
// Each frame follows a step of the warm world, drawn into the one buffer outside the
// timing, so the buffer is as warm as the window's; the counter is the share of the field
// repainted.
void BM_PresentChanges(benchmark::State& state) {
  const std::unique_ptr<TGrid> world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  world->Draw(buffer);
  QImage store(FieldWidth, FieldHeight, QImage::Format_RGB32);
  double area = 0;
  for (auto _ : state) {
    state.PauseTiming();
    buffer.ForgetChanges();
    world->Step();
    world->Draw(buffer);
    state.ResumeTiming();
    const QRegion region = RepaintRegion(buffer.Changes());
    const QImage frame = FrameImage(buffer);
    QPainter painter(&store);
    for (const QRect& part : region) {
      painter.setClipRect(part);
      painter.drawImage(part.topLeft(), frame, part);
      area += static_cast<double>(part.width()) * part.height();
    }
    painter.end();
    benchmark::DoNotOptimize(store.constBits());
    benchmark::ClobberMemory();
  }
  state.counters["repainted"] = area / (static_cast<double>(state.iterations()) * FieldWidth * FieldHeight);
}
BENCHMARK(BM_PresentChanges)->Unit(benchmark::kMicrosecond);
#endif

// The floor of presenting: a bare copy of the frame's 1.92 MB.
void BM_PresentFloor(benchmark::State& state) {
  std::vector<TPixel> from(FieldWidth * FieldHeight, 0), to(FieldWidth * FieldHeight, 1);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), sizeof(TPixel) * from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
