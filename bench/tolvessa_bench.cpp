// Speed of a step, of drawing a frame and of a whole headless pass. Each world is built
// from the built-in table with the default mix of elements scaled to the size measured,
// and has run 200 steps before it is measured, so that molecules have grown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "TBitmap.h"
#include "uGrid.h"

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
  AtomModels = ScaledTable(atoms);
  RandomState = 0;
  auto world = std::make_unique<TGrid>();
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
    std::memset(pixels, 0, sizeof(TPixel) * FieldWidth * FieldHeight);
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

}  // namespace

BENCHMARK_MAIN();
