// A step allocates nothing once the world exists: every scratch list is reserved when the
// world is built. Counted by replacing the global allocator in this test program alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "Census.h"
#include "SettingsTable.h"
#include "TBitmap.h"
#include "WorldState.h"
#include "uGrid.h"

namespace {
bool counting = false;
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

long AllocationsOver(int steps, TGrid& world, TBitmap& frame) {
  allocations = 0;
  counting = true;
  for (int i = 0; i < steps; ++i) {
    world.Step();
    world.Draw(frame);
  }
  counting = false;
  return allocations;
}

TEST(NoAllocation, StepsAndFramesOfBondingRunsAllocateNothing) {
  {
    // The counter sees allocations at all.
    allocations = 0;
    counting = true;
    auto probe = std::make_unique<int>(0);
    counting = false;
    ASSERT_EQ(allocations, 1);
  }
  for (const auto counts : {std::array{32, 4, 3, 6}, std::array{200, 40, 30, 60}}) {
    TAtomModelTable table = BuiltInAtomModels;
    for (std::size_t i = 0; i < counts.size(); ++i) table[i].Number = counts[i];
    auto world = BuildWorld(table);
    TBitmap frame(FieldWidth, FieldHeight);
    world->Draw(frame);  // the first frame learns the disc shapes

    EXPECT_EQ(AllocationsOver(300, *world, frame), 0) << "counts " << counts[0];
    // The runs did bond, so regrouping was among the work counted.
    EXPECT_LT(TakeCensus(*world).size(), static_cast<std::size_t>(counts[0]));
    // A world built back from a saved state has its scratch reserved alike.
    auto restored = BuildWorld(StateOf(*world));
    EXPECT_EQ(AllocationsOver(300, *restored, frame), 0) << "restored, counts " << counts[0];
  }
  AtomModels = BuiltInAtomModels;
}

}  // namespace
