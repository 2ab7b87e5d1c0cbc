// The chemistry world: elements, atoms, molecules and the world that moves them.
// Plain C++ without Qt, the clock, files or threads; every run is reproducible bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TGrid;

// 0x00BBGGRR: red in the low byte.
using TColor = std::uint32_t;

inline constexpr int FieldWidth = 800;
inline constexpr int FieldHeight = 600;
inline constexpr int CellSize = 4;
inline constexpr int CellColumns = 202;
inline constexpr int CellRows = 152;

// Bond slots per atom; an element uses the first Valence of them.
inline constexpr int BondSlots = 5;

// The largest world we build. Beyond it the run ends with a message instead of a
// machine swapping itself to death (about 120 bytes per atom with its links and scratch).
inline constexpr std::int64_t MaxAtoms = 10'000'000;

// ---------------------------------------------------------------------------------------
// The element table: the program's only configuration.

struct TAtomModel {
  std::string Symbol;
  std::int32_t Valence;
  float Redux;
  float Radius;
  TColor Color;
  std::int32_t Number;
};

inline constexpr std::size_t ElementCount = 4;
using TAtomModelTable = std::array<TAtomModel, ElementCount>;

// The values the program starts with.
extern const TAtomModelTable BuiltInAtomModels;
// The table the settings write into and a new world reads from.
extern TAtomModelTable AtomModels;

// The number of atoms a world built from the table holds: the counts added up, those below
// 0 as 0. Throws std::length_error, naming the number, beyond MaxAtoms.
std::int64_t CheckedAtomCount(const TAtomModelTable& table);

// ---------------------------------------------------------------------------------------
// The random source: a linear congruential generator, 0 at program start, never seeded.

extern std::uint32_t RandomState;
// A whole number from 0 to n - 1; n >= 1.
std::int32_t RandomBelow(std::int32_t n);

// ---------------------------------------------------------------------------------------

// One element during a run; never changes after construction.
class TAtomType {
public:
  TAtomType(std::string symbol, std::int32_t valence, TColor color, float redux, float radius,
            std::int32_t number);

  std::int32_t Valence;
  TColor Color;
  float Redux;
  float Radius;
  std::int32_t Number;
  std::string Symbol;
};

// The world's element objects in table order. The list owns them; atoms refer to them.
class TAtomTypeList {
public:
  TAtomType& Add(std::unique_ptr<TAtomType> type);
  TAtomType& AddType(std::string symbol, std::int32_t valence, TColor color, float redux,
                     float radius, std::int32_t number);
  // Throws std::out_of_range outside 0 to Count() - 1.
  TAtomType& Items(std::size_t index) const;
  std::size_t Count() const { return items_.size(); }

private:
  std::vector<std::unique_ptr<TAtomType>> items_;
};

inline constexpr std::int32_t NoAtom = -1;

// The bond slots of one atom and its element's valence in 16 bytes, so that four atoms'
// slots share a cache line: each partner is a list position in 24 bits (a world holds
// fewer than 2^24 - 1 atoms), all ones for a free slot.
class TBondSlots {
public:
  TBondSlots() {
    for (std::uint8_t& byte : bytes_) byte = 0xFF;
    bytes_[15] = 0;
  }
  // NoAtom for a free slot.
  std::int32_t Partner(int slot) const {
    // One read of the slot's 3 bytes and the byte after them (the next slot's, or the
    // valence), which the mask drops.
    std::uint32_t bytes;
    std::memcpy(&bytes, bytes_ + 3 * slot, sizeof bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    bytes = __builtin_bswap32(bytes);
#endif
    const std::uint32_t position = bytes & FreeSlot;
    return position == FreeSlot ? NoAtom : static_cast<std::int32_t>(position);
  }
  void SetPartner(int slot, std::int32_t partner) {
    const auto position = partner == NoAtom ? FreeSlot : static_cast<std::uint32_t>(partner);
    std::uint8_t* b = bytes_ + 3 * slot;
    b[0] = static_cast<std::uint8_t>(position);
    b[1] = static_cast<std::uint8_t>(position >> 8);
    b[2] = static_cast<std::uint8_t>(position >> 16);
  }
  int Valence() const { return bytes_[15]; }
  void SetValence(int valence) { bytes_[15] = static_cast<std::uint8_t>(valence); }

private:
  static constexpr std::uint32_t FreeSlot = 0xFFFFFF;
  static_assert(MaxAtoms < FreeSlot);
  alignas(16) std::uint8_t bytes_[16];
};

// What bonding and the molecule walks read and write, by list position, apart from the
// atoms' positions and motion, each in an array of its own: the ring walk of a regrouping
// reads 4 bytes an atom and the gathering 16 more, so that the molecules of a world of tens
// of thousands of atoms stay in cache.
struct TAtomLinks {
  // The position of the next atom of each atom's ring.
  std::vector<std::int32_t> Next;
  std::vector<TBondSlots> Bonds;
  // Each atom's element's, copied here for bonding.
  std::vector<float> Redux;
  // How many of them could make a bonding attempt fault (Formulas::BondingCannotFault):
  // while none can, an attempt need not work out what only its faults would show.
  std::size_t ReduxThatMayFault = 0;
};

// An atom lives in its world's list, which keeps its links beside it (TAtomList): the ring
// and the bonds are read and set through the accessors below.
class TAtom {
public:
  explicit TAtom(TGrid* grid);

  float X = 0;
  float Y = 0;
  // The cell the last Collide computed; may lie outside the index.
  std::int32_t CellX = 0;
  std::int32_t CellY = 0;
  float VX = 0;
  float VY = 0;
  TGrid* Grid;

  TAtomType* AtomType() const { return atomType_; }
  // Sets the element, and the radius, valence and Redux the walks keep at hand.
  void SetAtomType(TAtomType& type);
  float Radius() const { return radius_; }
  int Valence() const;

  // The next atom of this atom's molecule ring; the atom itself when it is alone.
  TAtom* NextInMolecule() const;
  void SetNextInMolecule(TAtom* next);
  // nullptr is a free slot. Slots from Valence() up stay free.
  TAtom* Bond(int slot) const;
  std::array<TAtom*, BondSlots> Bonds() const;
  void SetBond(int slot, TAtom* partner);

  // The bonding attempt between this atom and a touching one.
  void React(TAtom& other);

private:
  TAtomType* atomType_ = nullptr;
  float radius_ = 0;
  TAtomLinks& Links() const;
  std::size_t Position() const;
};

// The atoms of a world, contiguous and in creation order, and their links, in the same
// order. The list owns them, and since its room is taken once, before the first atom is
// added, no atom ever moves: the index may hold plain references.
class TAtomList {
public:
  // Room for exactly capacity atoms; only an empty list takes it.
  void Reserve(std::size_t capacity);
  // A new atom of grid at the end, alone in its ring; throws std::length_error beyond the
  // room reserved.
  TAtom& Add(TGrid* grid);
  // Throw std::out_of_range outside 0 to Count() - 1.
  TAtom& Items(std::size_t index);
  const TAtom& Items(std::size_t index) const;
  std::size_t Count() const { return items_.size(); }
  // The position of an atom of this list; throws std::out_of_range for any other atom.
  std::size_t IndexOf(const TAtom& atom) const;

  // Unchecked, for the walks: the position of an atom of this list, an atom by its
  // position, and the links of every atom.
  std::int32_t PositionOf(const TAtom& atom) const {
    return static_cast<std::int32_t>(&atom - items_.data());
  }
  TAtom& At(std::int32_t position) { return items_[static_cast<std::size_t>(position)]; }
  const TAtom& At(std::int32_t position) const {
    return items_[static_cast<std::size_t>(position)];
  }
  TAtomLinks& Links() { return links_; }
  const TAtomLinks& Links() const { return links_; }

  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<TAtom> items_;
  TAtomLinks links_;
};

// ---------------------------------------------------------------------------------------

// The world's plumbing (uGridInternal.h): the regrouping of molecule rings after a bond,
// and the memo of touches that declined.
class TDeferredRings;
struct TDeclinedTouches;
// A world between two steps as a value (WorldState.h).
struct TWorldState;

// The world: an 800 x 600 field, its elements, its atoms and the cell index.
class TGrid {
public:
  using TCellIndex = std::array<std::array<TAtom*, CellRows>, CellColumns>;

  // Builds the elements from AtomModels as they are now and scatters the atoms.
  // Throws std::length_error beyond MaxAtoms and std::bad_alloc when memory runs out.
  TGrid();
  // The world a state describes, as it stood between two steps; what it only keeps at hand
  // is rebuilt. Throws EWorldStateError, building nothing, for a state no world could be in.
  explicit TGrid(const TWorldState& state);
  ~TGrid();
  TGrid(const TGrid&) = delete;
  TGrid& operator=(const TGrid&) = delete;

  // [column][row]; each cell holds at most one atom. Only Collide touches it.
  TCellIndex Cells{};
  // Every atom, in creation order; never changes after construction.
  TAtomList Atoms;
  TAtomTypeList AtomTypes;

  // One tick: motion and walls, then RotateMolecules, then Collide.
  // Throws EFloatFault when a floating-point fault happened during the step.
  void Step();
  // Clears the 800 x 600 field to black and paints every atom as a disc.
  void Draw(TBitmap& canvas) const;

  // The phases of Step, in its order.
  void MoveAndReflect();
  void RotateMolecules();
  void Collide();

  // The position of an atom of this world in Atoms; throws std::out_of_range for an atom
  // of another world.
  std::size_t IndexOf(const TAtom& atom) const { return Atoms.IndexOf(atom); }

private:
  void LoadAtomTypes(const TAtomModelTable& table);
  void Populate();
  // Sizes what the steps work in, once the atoms are there.
  void PrepareSteps();
  // The cell index as the last Collide left it: each cell holds the last atom in the list
  // that recorded it.
  void RestoreIndex();

  // The phases of Collide (Collide.cpp). How far a disc may reach beyond its cell in this
  // Collide, grown turn by turn: the largest radius entered, and how far a disc lies from
  // its cell's centre.
  struct TReach {
    double LargestRadius = 0;
    double Drift = CellSize / 2;
  };
  void EmptyIndex();
  void TakeTurn(TAtom& p, TReach& reach, bool copiedDiscs);
  // Registers the atom in the cell of its position, if that cell exists.
  void Enter(TAtom& atom, bool copiedDiscs);
  // Puts the atom in the cell it records, if that cell exists.
  void Register(TAtom& atom, bool copiedDiscs);

  // Per-step mark of RotateMolecules: whether an atom's molecule was taken up.
  std::vector<std::uint8_t> takenUp_;

  // Which columns hold an atom, and which rows of each column, kept with Cells, so that a
  // search window finds its occupied cells without probing the empty ones. Bit i is bit
  // i % 8 of byte i / 8; each bitmap has 8 bytes more than its bits need, always zero, so
  // that the bits of a window (at most 29) are one 8-byte read from the byte of its first.
  static constexpr std::size_t ColumnBytes = (CellColumns + 7) / 8 + 8;
  static constexpr std::size_t RowBytes = (CellRows + 7) / 8 + 8;
  std::array<std::uint8_t, ColumnBytes> occupiedColumns_{};
  std::array<std::array<std::uint8_t, RowBytes>, CellColumns> occupiedRows_{};
  // The disc of the atom in each occupied cell, kept with Cells (and with the atom when a
  // collision pushes it), so that the overlap tests of a window read one compact run of
  // memory per column instead of every candidate atom.
  struct TDisc {
    float X, Y, Radius;
  };
  std::array<std::array<TDisc, CellRows>, CellColumns> discs_{};

  // The regrouping's scratch, sized once with the atoms, so that a step allocates nothing,
  // and the memo of declined touches; React reaches both through uGridInternal.h.
  std::unique_ptr<TDeferredRings> rings_;
  std::unique_ptr<TDeclinedTouches> declined_;
  friend TDeferredRings& RingsOf(TGrid& grid);
  friend TDeclinedTouches& DeclinedTouchesOf(TGrid& grid);
};
