// A run's snapshot: its bytes as laid out, a run resumed from them, and every damaged,
// cut short, foreign or newer file refused with a reason, changing nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SettingsTable.h"
#include "Snapshot.h"
#include "StateDigest.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

class SnapshotTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    AtomModels = BuiltInAtomModels;
    RandomState = 0;
  }
};

std::uint64_t LittleEndian(const TBytes& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  return value;
}

// A world of the default table after `steps` steps, saved.
TBytes SavedDefaultRun(int steps) {
  const std::unique_ptr<TGrid> grid = BuildWorld(BuiltInAtomModels);
  for (int step = 0; step < steps; ++step) grid->Step();
  return SnapshotBytes(*grid, static_cast<std::uint64_t>(steps));
}

TEST_F(SnapshotTest, FieldsAreLittleEndianWhereTheLayoutPutsThem) {
  const std::unique_ptr<TGrid> grid = BuildWorld(TableOf({1, 1, 0, 0}, {0.2f, 0.1f, -0.1f, -0.3f}));
  const TBytes bytes = SnapshotBytes(*grid, 0x0102030405060708ull);
  ASSERT_EQ(bytes.size(), SnapshotBytesBeforeAtoms + 2 * SnapshotBytesPerAtom);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "TOLVESSA");
  EXPECT_EQ(LittleEndian(bytes, 8, 4), SnapshotFormat);
  EXPECT_EQ(LittleEndian(bytes, 12, 8), bytes.size());
  EXPECT_EQ(LittleEndian(bytes, 24, 8), 0x0102030405060708ull);
  EXPECT_EQ(LittleEndian(bytes, 32, 4), RandomState);
  // The checksum is the CRC-32 zlib and PNG compute, of every byte but its own four.
  const char check[] = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
  TBytes others(bytes.begin(), bytes.begin() + 20);
  others.insert(others.end(), bytes.begin() + 24, bytes.end());
  EXPECT_EQ(LittleEndian(bytes, 20, 4), Crc32(others.data(), others.size()));
  // The elements: H's row, then C's Redux.
  EXPECT_EQ(LittleEndian(bytes, 36, 4), 4u);
  EXPECT_EQ(LittleEndian(bytes, 40, 4), std::uint64_t{'H'});
  EXPECT_EQ(LittleEndian(bytes, 44, 4), 1u);
  EXPECT_EQ(LittleEndian(bytes, 48, 4), std::bit_cast<std::uint32_t>(0.2f));
  EXPECT_EQ(LittleEndian(bytes, 52, 4), std::bit_cast<std::uint32_t>(6.0f));
  EXPECT_EQ(LittleEndian(bytes, 56, 4), 0x00FFFFFFu);
  EXPECT_EQ(LittleEndian(bytes, 60, 4), 1u);
  EXPECT_EQ(LittleEndian(bytes, 64 + 8, 4), std::bit_cast<std::uint32_t>(0.1f));
  EXPECT_EQ(LittleEndian(bytes, 136, 4), 2u);
  // The first atom starts at (0, 18) with velocity (1, -2/3), alone; the second is C.
  const std::size_t first = SnapshotBytesBeforeAtoms, second = first + SnapshotBytesPerAtom;
  EXPECT_EQ(LittleEndian(bytes, first + 4, 4), std::bit_cast<std::uint32_t>(18.0f));
  EXPECT_EQ(LittleEndian(bytes, first + 8, 4), std::bit_cast<std::uint32_t>(1.0f));
  EXPECT_EQ(LittleEndian(bytes, first + 12, 4), std::bit_cast<std::uint32_t>(grid->Atoms.Items(0).VY));
  EXPECT_EQ(bytes[first + 24], 0);
  EXPECT_EQ(LittleEndian(bytes, first + 25, 4), 0u);
  EXPECT_EQ(LittleEndian(bytes, first + 29, 4), 0xFFFFFFFFu);
  EXPECT_EQ(bytes[second + 24], 1);
  EXPECT_EQ(LittleEndian(bytes, second + 25, 4), 1u);
}

TEST_F(SnapshotTest, ResumesTheRunItWasTakenFrom) {
  const TBytes bytes = SavedDefaultRun(300);
  const std::unique_ptr<TGrid> original = BuildWorld(BuiltInAtomModels);
  for (int step = 0; step < 300; ++step) original->Step();
  const std::uint32_t randomAfterCreation = RandomState;

  AtomModels[0].Redux = 3;
  RandomState = 99;
  const TResumedRun resumed = OpenSnapshot(bytes.data(), bytes.size());
  EXPECT_EQ(resumed.Step, 300u);
  EXPECT_EQ(RandomState, randomAfterCreation);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(AtomModels[0].Redux), std::bit_cast<std::uint32_t>(0.2f));
  // Every field read is one written: saved again, the run gives the same bytes.
  EXPECT_EQ(SnapshotBytes(*resumed.Grid, resumed.Step), bytes);
  for (int step = 301; step <= 400; ++step) {
    original->Step();
    resumed.Grid->Step();
    ASSERT_EQ(StateDigest(*resumed.Grid), StateDigest(*original)) << "step " << step;
  }
}

// The bytes of a bonded atom and one of its partners, for the cases that spoil bonds.
struct TBondedPair {
  std::size_t Atom, Partner;
};
TBondedPair BondedPair(const TBytes& bytes) {
  const std::size_t atoms = LittleEndian(bytes, 136, 4);
  for (std::size_t i = 0; i < atoms; ++i) {
    const std::size_t at = SnapshotBytesBeforeAtoms + SnapshotBytesPerAtom * i;
    if (const std::uint64_t partner = LittleEndian(bytes, at + 29, 4); partner != 0xFFFFFFFF)
      return {i, partner};
  }
  throw std::logic_error("no bond formed");
}

std::size_t AtomAt(std::size_t index) { return SnapshotBytesBeforeAtoms + SnapshotBytesPerAtom * index; }

void Put32(TBytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(SnapshotTest, RefusesWhatIsNoWholeSnapshotChangingNothing) {
  const TBytes sound = SavedDefaultRun(300);
  const std::size_t size = sound.size();
  const TBondedPair bond = BondedPair(sound);
  auto cut = [&](std::size_t length) { return TBytes(sound.begin(), sound.begin() + static_cast<long>(length)); };
  auto flipped = [&](std::size_t at) {
    TBytes bytes = sound;
    bytes.at(at) ^= 0x10;
    return bytes;
  };
  // Written over and sealed again, as a file of a newer format or a crafted one would be.
  auto resealed = [&](std::function<void(TBytes&)> change) {
    TBytes bytes = sound;
    change(bytes);
    SealSnapshot(bytes);
    return bytes;
  };
  auto text = [](const char* s) { return TBytes(s, s + std::strlen(s)); };
  const std::string ofItsBytes = " of its " + std::to_string(size) + " bytes)";

  struct Case {
    const char* what;
    TBytes bytes;
    std::string says;
  };
  const Case cases[] = {
      {"empty", {}, "it is empty"},
      {"a PNG", text("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), "it is not a saved Tolvessa run"},
      {"a text", text("step 0\n0 0 18 1 -0.666666687 0 -1 -1 -1 -1 -1\n"), "it is not a saved Tolvessa run"},
      {"magic alone, cut short", cut(5), "it is cut short (it ends after 5 bytes, within its header)"},
      {"header cut short", cut(23), "it is cut short (it ends after 23 bytes, within its header)"},
      {"cut after the header", cut(24), "it is cut short (it ends after 24" + ofItsBytes},
      {"cut within the elements", cut(100), "it is cut short (it ends after 100" + ofItsBytes},
      {"cut within an atom", cut(AtomAt(20) + 7), "it is cut short (it ends after " + std::to_string(AtomAt(20) + 7) + ofItsBytes},
      {"last byte missing", cut(size - 1), "it is cut short (it ends after " + std::to_string(size - 1) + ofItsBytes},
      {"a byte too many", [&] { TBytes b = sound; b.push_back(0); return b; }(), "it is damaged (its checksum does not match its contents)"},
      {"format damaged", flipped(8), "it is damaged (its checksum"},
      {"checksum damaged", flipped(21), "it is damaged (its checksum"},
      {"step damaged", flipped(31), "it is damaged (its checksum"},
      {"Redux damaged", flipped(48), "it is damaged (its checksum"},
      {"an atom's Y damaged", flipped(AtomAt(7) + 5), "it is damaged (its checksum"},
      {"last bond damaged", flipped(size - 1), "it is damaged (its checksum"},
      {"magic damaged", flipped(3), "it is not a saved Tolvessa run"},
      {"newer format", resealed([](TBytes& b) { Put32(b, 8, 2); }),
       "it was saved by a newer Tolvessa (format 2; this one reads format 1)"},
      {"far newer format", resealed([](TBytes& b) { Put32(b, 8, 0xFFFFFFFF); }), "format 4294967295;"},
      {"format 0", resealed([](TBytes& b) { Put32(b, 8, 0); }), "it is damaged (format 0 does not exist)"},
      {"length field", [&] {
         TBytes b = sound;
         Put32(b, 12, 1000);
         TBytes others(b.begin(), b.begin() + 20);
         others.insert(others.end(), b.begin() + 24, b.end());
         Put32(b, 20, Crc32(others.data(), others.size()));
         return b;
       }(), "it is damaged (it has " + std::to_string(size) + " bytes, its header says 1000)"},
      {"five elements", resealed([](TBytes& b) { Put32(b, 36, 5); }), "it is damaged (it has 5 elements, not 4)"},
      {"another symbol", resealed([](TBytes& b) { b[40 + 24] = 'X'; }), "it is damaged (its element 2 is not C as Tolvessa has it)"},
      {"another valence", resealed([](TBytes& b) { Put32(b, 44, 2); }), "its element 1 is not H"},
      {"another radius", resealed([](TBytes& b) { Put32(b, 52 + 72, std::bit_cast<std::uint32_t>(15.0f)); }), "its element 4 is not O"},
      {"another colour", resealed([](TBytes& b) { Put32(b, 56, 0); }), "its element 1 is not H"},
      {"Redux not finite", resealed([](TBytes& b) { Put32(b, 48, 0x7FC00000); }), "the Redux value of H is not finite"},
      {"an atom more", resealed([](TBytes& b) { Put32(b, 136, 46); }), "it is damaged (its length does not fit its 46 atoms)"},
      {"atoms beyond any world", resealed([](TBytes& b) { Put32(b, 136, 0xFFFFFFFF); }), "its 4294967295 atoms"},
      {"a count the atoms do not have", resealed([](TBytes& b) { Put32(b, 60, 33); }), "it is damaged (it holds 45 atoms, but its element table 46)"},
      {"an atom of another element", resealed([](TBytes& b) { b[AtomAt(0) + 24] = 3; }), "atom 0 is not of the element"},
      {"a position not finite", resealed([](TBytes& b) { Put32(b, AtomAt(9), 0x7F800000); }), "atom 9 has a position or velocity that is not finite"},
      {"a partner beyond the world", resealed([&](TBytes& b) { Put32(b, AtomAt(bond.Atom) + 29, 45); }), "is bonded to an atom that does not exist"},
      {"a ring beyond the world", resealed([](TBytes& b) { Put32(b, AtomAt(2) + 25, 0x80000000); }), "atom 2's ring leads to an atom that does not exist"},
      {"a bond held by one side", resealed([&](TBytes& b) {
         for (int slot = 0; slot < BondSlots; ++slot) Put32(b, AtomAt(bond.Partner) + 29 + 4 * slot, 0xFFFFFFFF);
       }), "hold each other in unequal numbers of slots"},
  };
  for (const Case& c : cases) {
    AtomModels[2].Number = 77;
    RandomState = 4242;
    try {
      OpenSnapshot(c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << c.what << ": opened";
    } catch (const ESnapshotError& refused) {
      EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos)
          << c.what << ": " << refused.what();
    }
    EXPECT_EQ(AtomModels[2].Number, 77) << c.what;
    EXPECT_EQ(RandomState, 4242u) << c.what;
  }
  EXPECT_EQ(OpenRefusalText("run.tolvessa", "it is empty"), "Cannot open run.tolvessa: it is empty.");
}

}  // namespace
