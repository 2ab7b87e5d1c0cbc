// libFuzzer over the snapshot reader: whatever the bytes, opening them either refuses them
// with ESnapshotError, changing nothing, or gives a world that saves back to the very same
// bytes and steps like any other. Each input is tried as it is, which mostly tests the
// header and the checksum, and sealed again, which lets the mutations reach every field.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FloatFault.h"
#include "Invariants.h"
#include "SettingsTable.h"
#include "Snapshot.h"

namespace {

void Open(const std::uint8_t* bytes, std::size_t size) {
  AtomModels = BuiltInAtomModels;
  RandomState = 0;
  TResumedRun run;
  try {
    run = OpenSnapshot(bytes, size);
  } catch (const ESnapshotError&) {
    if (RandomState != 0 || AtomModels[0].Number != BuiltInAtomModels[0].Number) std::abort();
    return;
  }
  if (SnapshotBytes(*run.Grid, run.Step) != std::vector<std::uint8_t>(bytes, bytes + size))
    std::abort();
  for (int step = 0; step < 3; ++step) {
    try {
      run.Grid->Step();
    } catch (const EFloatFault&) {
      return;  // a world of huge values may overflow, as a run may
    }
    if (FindBrokenInvariant(*run.Grid)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Open(data, size);
  if (size >= SnapshotHeaderBytes) {
    std::vector<std::uint8_t> sealed(data, data + size);
    SealSnapshot(sealed);
    Open(sealed.data(), sealed.size());
  }
  return 0;
}
