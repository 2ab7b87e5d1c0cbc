// Speed of a step, of drawing a frame, of a whole headless pass and of presenting a frame. Each world is built
// from the built-in table with the default mix of elements scaled to the size measured,
// and has run 200 steps before it is measured, so that molecules have grown.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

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
