#include "SimRun.h"

#include <memory>
#include <new>
#include <string>

#include "Census.h"
#include "FloatFault.h"
#include "Invariants.h"
#include "uGrid.h"

namespace {

void PrintState(const TGrid& grid, std::int64_t step, std::FILE* out) {
  std::fprintf(out, "step %lld\n", static_cast<long long>(step));
  auto indexOf = [&](const TAtom* atom) {
    return atom == nullptr ? -1LL : static_cast<long long>(grid.IndexOf(*atom));
  };
  for (const TAtom* atom : grid.Atoms) {
    std::fprintf(out, "%lld %.9g %.9g %.9g %.9g %lld", indexOf(atom),
                 static_cast<double>(atom->X), static_cast<double>(atom->Y),
                 static_cast<double>(atom->VX), static_cast<double>(atom->VY),
                 indexOf(atom->NextInMolecule));
    for (const TAtom* partner : atom->Bonds) std::fprintf(out, " %lld", indexOf(partner));
    std::fputc('\n', out);
  }
}

void PrintCensus(const TGrid& grid, std::FILE* out) {
  std::fputs("census\n", out);
  for (const TFormulaCount& entry : TakeCensus(grid))
    std::fprintf(out, "%s %d\n", entry.Formula.c_str(), entry.Count);
}

std::unique_ptr<TGrid> CreateWorld(const TSimOptions& options) {
  AtomModels = BuiltInAtomModels;
  for (std::size_t i = 0; i < AtomModels.size(); ++i) {
    AtomModels[i].Number = options.Counts[i];
    AtomModels[i].Redux = options.Redux[i];
  }
  RandomState = 0;
  return std::make_unique<TGrid>();
}

}  // namespace

int RunSim(const TSimOptions& options, std::FILE* out, std::FILE* err) {
  std::int64_t step = 0;
  try {
    const std::unique_ptr<TGrid> grid = CreateWorld(options);
    const bool dumping = options.DumpEvery > 0;
    if (dumping) PrintState(*grid, 0, out);
    while (step < options.Steps) {
      grid->Step();
      ++step;
      if (options.CheckInvariants) {
        if (const auto broken = FindBrokenInvariant(*grid)) {
          std::fprintf(err, "invariant broken at step %lld: %s\n", static_cast<long long>(step),
                       broken->c_str());
          return 1;
        }
      }
      if (dumping && step % options.DumpEvery == 0 && step < options.Steps)
        PrintState(*grid, step, out);
    }
    // The final state is printed once, also when it was just dumped as step 0.
    if (!(dumping && step == 0)) PrintState(*grid, step, out);
    PrintCensus(*grid, out);
    return 0;
  } catch (const std::bad_alloc&) {
    std::fputs("error Out of memory\n", out);
  } catch (const std::exception& fault) {
    std::fprintf(out, "error %s\n", fault.what());
  }
  return 1;
}
