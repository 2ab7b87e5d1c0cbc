// Speed of a step, of drawing a frame and of a whole headless pass. Each world is built
// from the built-in table with the default mix of elements scaled to the size measured,
// and has run 200 steps before it is measured, so that molecules have grown.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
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

// Built once per size and shared by every benchmark of that size: the large warm-ups are
// the slow part of a run.
TGrid& WarmWorld(int atoms) {
  static std::map<int, std::unique_ptr<TGrid>> worlds;
  auto& world = worlds[atoms];
  if (!world) {
    AtomModels = ScaledTable(atoms);
    RandomState = 0;
    world = std::make_unique<TGrid>();
    for (int i = 0; i < WarmUpSteps; ++i) world->Step();
  }
  return *world;
}

void ReportAtomSteps(benchmark::State& state, const TGrid& world) {
  state.counters["atoms"] = static_cast<double>(world.Atoms.Count());
  state.counters["per_atom_step"] = benchmark::Counter(
      static_cast<double>(world.Atoms.Count()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Step(benchmark::State& state) {
  TGrid& world = WarmWorld(static_cast<int>(state.range(0)));
  for (auto _ : state) world.Step();
  ReportAtomSteps(state, world);
}
BENCHMARK(BM_Step)->Arg(45)->Arg(450)->Arg(4500)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& state) {
  const TGrid& world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  for (auto _ : state) {
    world.Draw(buffer);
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
  TGrid& world = WarmWorld(45);
  TBitmap buffer(FieldWidth, FieldHeight);
  for (auto _ : state) {
    world.Step();
    world.Draw(buffer);
    benchmark::DoNotOptimize(std::as_const(buffer).Bits());
  }
}
BENCHMARK(BM_Pass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
