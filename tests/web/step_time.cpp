// The native side of the page's speed measurement (speed.mjs): a world built from the
// counts (the built-in Redux values), then the steps asked for, timed here inside the process as the page's module
// times its own, and the digest after them, which shows that both took the same steps.
//   tolvessa_step_time H,C,N,O STEPS
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "SettingsTable.h"
#include "StateDigest.h"
#include "uGrid.h"

int main(int argc, char** argv) {
  std::array<std::int32_t, ElementCount> counts{};
  if (argc != 3 || std::sscanf(argv[1], "%d,%d,%d,%d", &counts[0], &counts[1], &counts[2],
                               &counts[3]) != 4) {
    std::fprintf(stderr, "usage: tolvessa_step_time H,C,N,O STEPS\n");
    return 2;
  }
  const long steps = std::atol(argv[2]);
  TAtomModelTable table = BuiltInAtomModels;
  for (std::size_t i = 0; i < ElementCount; ++i) table[i].Number = counts[i];
  const auto grid = BuildWorld(table);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < steps; ++i) grid->Step();
  const std::chrono::duration<double, std::milli> taken = std::chrono::steady_clock::now() - start;
  std::printf("{\"ms\": %.3f, \"digest\": \"%016" PRIx64 "\"}\n", taken.count(), StateDigest(*grid));
}
