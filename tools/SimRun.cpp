#include "SimRun.h"

#include <limits>
#include <memory>
#include <new>
#include <string>

#include "Census.h"
#include "CensusTsv.h"
#include "FloatFault.h"
#include "Invariants.h"
#include "PngWriter.h"
#include "SafeFile.h"
#include "SettingsTable.h"
#include "Snapshot.h"
#include "StateDigest.h"
#include "TBitmap.h"
#include "uGrid.h"

namespace {

void PrintState(const TGrid& grid, std::int64_t step, TCheckedOutput& out) {
  out.Print("step %lld\n", static_cast<long long>(step));
  auto indexOf = [&](const TAtom* atom) {
    return atom == nullptr ? -1LL : static_cast<long long>(grid.IndexOf(*atom));
  };
  for (const TAtom& atom : grid.Atoms) {
    out.Print("%lld %.9g %.9g %.9g %.9g %lld", indexOf(&atom), static_cast<double>(atom.X),
              static_cast<double>(atom.Y), static_cast<double>(atom.VX),
              static_cast<double>(atom.VY), indexOf(atom.NextInMolecule()));
    for (const TAtom* partner : atom.Bonds()) out.Print(" %lld", indexOf(partner));
    out.Put("\n");
  }
}

void PrintDigest(const TGrid& grid, std::int64_t step, TCheckedOutput& out) {
  out.Print("digest %lld %016llx\n", static_cast<long long>(step),
            static_cast<unsigned long long>(StateDigest(grid)));
}

void PrintCensus(const TGrid& grid, TCheckedOutput& out) {
  out.Put("census\n");
  for (const TFormulaCount& entry : TakeCensus(grid))
    out.Print("%s %d\n", entry.Formula.c_str(), entry.Count);
}

// The census as one line: census S FORMULA=COUNT ...
void PrintCensusLine(const TGrid& grid, std::int64_t step, TCheckedOutput& out) {
  out.Print("census %lld", static_cast<long long>(step));
  for (const TFormulaCount& entry : TakeCensus(grid))
    out.Print(" %s=%d", entry.Formula.c_str(), entry.Count);
  out.Put("\n");
}

// Writes DIR/frame-SSSSSS.png; nothing when no folder was given.
class TFrameWriter {
public:
  // The frame (1.9 MB) only for a run that writes frames: filling it costs a run without
  // them a fault for each of its pages.
  explicit TFrameWriter(std::string dir)
      : dir_(std::move(dir)),
        frame_(dir_.empty() ? nullptr : std::make_unique<TBitmap>(FieldWidth, FieldHeight)) {}
  void Write(const TGrid& grid, std::int64_t step) {
    if (!frame_) return;
    grid.Draw(*frame_);
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(step));
    WritePng(*frame_, dir_ + name);
  }

private:
  std::string dir_;
  std::unique_ptr<TBitmap> frame_;
};

// The world the run starts from and the number of its step: a new world from the table, or
// the one saved in --load's file. nullptr after saying on err why the file is refused.
struct TStart {
  std::unique_ptr<TGrid> Grid;
  std::int64_t Step = 0;
};

TStart StartingWorld(const TSimOptions& options, std::FILE* err) {
  if (options.LoadFile.empty()) return {BuildWorld(TableOf(options.Counts, options.Redux)), 0};
  std::string why;
  try {
    const std::vector<unsigned char> bytes = ReadWholeFile(options.LoadFile);
    TResumedRun resumed = OpenSnapshot(bytes.data(), bytes.size());
    if (resumed.Step <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - options.Steps))
      return {std::move(resumed.Grid), static_cast<std::int64_t>(resumed.Step)};
    why = "its step leaves no room for " + std::to_string(options.Steps) + " more";
  } catch (const ESnapshotError& refused) {
    why = refused.what();
  } catch (const std::runtime_error& unreadable) {
    why = unreadable.what();
  }
  std::fprintf(err, "tolvessa-sim: cannot open %s: %s\n", options.LoadFile.c_str(), why.c_str());
  return {};
}

// The run itself, its census over time taken into census when that is wanted; RefusedRun
// when --load's file is refused.
constexpr int RefusedRun = 2;

int RunWorld(const TSimOptions& options, TCensusTsv& census, TCheckedOutput& out,
             std::FILE* err) {
  auto due = [](std::int64_t step, std::int64_t every) { return every > 0 && step % every == 0; };
  try {
    TStart start = StartingWorld(options, err);
    if (!start.Grid) return RefusedRun;
    const std::unique_ptr<TGrid> grid = std::move(start.Grid);
    // Step numbers go on from the saved run's; a dump, a census line or a frame is due at
    // the same steps as in the run that saved it.
    const std::int64_t first = start.Step, last = first + options.Steps;
    const bool dumping = options.DumpEvery > 0;
    TFrameWriter frames(options.FramesDir);
    if (dumping || options.Steps == 0) PrintState(*grid, first, out);
    if (options.Digest && options.Steps == 0) PrintDigest(*grid, first, out);
    frames.Write(*grid, first);
    census.Take(*grid, first);
    for (std::int64_t step = first + 1; step <= last; ++step) {
      grid->Step();
      if (options.CheckInvariants) {
        if (const auto broken = FindBrokenInvariant(*grid)) {
          std::fprintf(err, "invariant broken at step %lld: %s\n", static_cast<long long>(step),
                       broken->c_str());
          return 1;
        }
      }
      // The final state is printed once, also when a dump falls on it.
      if (due(step, options.DumpEvery) || step == last) PrintState(*grid, step, out);
      if (options.Digest && step == last) PrintDigest(*grid, step, out);
      if (due(step, options.CensusEvery)) {
        if (census.Wanted())
          census.Take(*grid, step);
        else
          PrintCensusLine(*grid, step, out);
      }
      if (due(step, options.FrameEvery)) frames.Write(*grid, step);
    }
    if (!options.SaveFile.empty())
      ReplaceFile(options.SaveFile, SnapshotBytes(*grid, static_cast<std::uint64_t>(last)));
    PrintCensus(*grid, out);
    return 0;
  } catch (const EOutputError&) {
    throw;  // lost output is reported on stderr, not in the trace
  } catch (const std::bad_alloc&) {
    out.Put("error Out of memory\n");
  } catch (const std::exception& fault) {
    out.Print("error %s\n", fault.what());
  }
  return 1;
}

}  // namespace

int RunSim(const TSimOptions& options, TCheckedOutput& out, std::FILE* err) {
  TCensusTsv census(options.CensusTsv);
  const int status = RunWorld(options, census, out, err);
  // After a fault too: the file then ends where the trace does. A refused saved run has no
  // census to write.
  if (status != RefusedRun) census.Write();
  return status;
}
