// The chemistry world: elements, atoms, molecules and the world that moves them.
// Plain C++ without Qt, the clock, files or threads; every run is reproducible bit for bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
// machine swapping itself to death (about 100 bytes per atom).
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
  TAtomType* AtomType = nullptr;
  TGrid* Grid;
  // The next atom of this atom's molecule ring; the atom itself when it is alone.
  TAtom* NextInMolecule;
  // Per-step mark of RotateMolecules.
  bool Visited = false;
  // Mark of a regrouping: the atom waits in its pool for a ring.
  bool InPool = false;
  // nullptr is a free slot. Slots from AtomType->Valence up stay free.
  std::array<TAtom*, BondSlots> Bonds{};

  float Radius() const { return AtomType->Radius; }
  int Valence() const { return AtomType->Valence; }

  // The bonding attempt between this atom and a touching one.
  void React(TAtom& other);
};

// An ordered list of atom references; it owns none of them.
class TAtomList {
public:
  // Appends the atom unless it is already in the list (by identity).
  void AddUnique(TAtom* atom);
  // Appends an atom known not to be in the list yet.
  void Add(TAtom* atom) { items_.push_back(atom); }
  // Throws std::out_of_range outside 0 to Count() - 1.
  TAtom* Items(std::size_t index) const;
  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  // Position of the atom, or -1.
  std::ptrdiff_t IndexOf(const TAtom* atom) const;
  // Removes the entry at index; the entries behind it move up one place.
  void Delete(std::size_t index);
  void Clear() { items_.clear(); }
  void Reserve(std::size_t capacity) { items_.reserve(capacity); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<TAtom*> items_;
};

// ---------------------------------------------------------------------------------------
// The routines of React, open to tests.

// What an atom offers a partner: its lowest free slot (Score 0), or else the exchange that
// grows the magnitude of its redox balance most. Slot -1 offers nothing.
struct TSlotOffer {
  std::int32_t Slot;
  bool Free;
  float Score;
};

// Valence x Redux less the Redux of every partner held, rounded to float at each stage.
float RedoxBalance(const TAtom& atom);
TSlotOffer FindBondSlot(const TAtom& atom, const TAtom& partner);
// Frees the first slot of atom that holds partner; nothing when atom is null.
void DropBond(TAtom* atom, const TAtom& partner);

// ---------------------------------------------------------------------------------------

// The atoms of one regrouping still waiting for a ring, in the order they were added.
// Membership is a mark on the atom, so adding without duplicates, looking up and removing
// take constant time; a removal leaves a hole that taking the last entry skips, so the
// order of the remaining atoms is kept.
class TRegroupPool {
public:
  void Reserve(std::size_t capacity) { entries_.reserve(capacity); }
  // Called on an empty pool only, so no atom is left marked.
  void Clear() { entries_.clear(); }
  void AddUnique(TAtom& atom) {
    if (atom.InPool) return;
    atom.InPool = true;
    entries_.push_back(&atom);
    ++waiting_;
  }
  static bool Contains(const TAtom& atom) { return atom.InPool; }
  void Remove(TAtom& atom) {
    atom.InPool = false;
    --waiting_;
  }
  bool Empty() const { return waiting_ == 0; }
  TAtom& TakeLast() {
    while (!entries_.back()->InPool) entries_.pop_back();
    TAtom& atom = *entries_.back();
    entries_.pop_back();
    Remove(atom);
    return atom;
  }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

private:
  std::vector<TAtom*> entries_;
  std::size_t waiting_ = 0;
};

// ---------------------------------------------------------------------------------------

// The world: an 800 x 600 field, its elements, its atoms and the cell index.
class TGrid {
public:
  using TCellIndex = std::array<std::array<TAtom*, CellRows>, CellColumns>;

  // Builds the elements from AtomModels as they are now and scatters the atoms.
  // Throws std::length_error beyond MaxAtoms and std::bad_alloc when memory runs out.
  TGrid();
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

  void RotateMolecules();
  void Collide();

  // The position of an atom of this world in Atoms.
  std::size_t IndexOf(const TAtom& atom) const {
    return static_cast<std::size_t>(&atom - atomStore_.data());
  }

private:
  friend class TAtom;

  void LoadAtomTypes();
  void Populate();
  void MoveAndReflect();

  // The atoms themselves, contiguous and in list order; reserved once, never reallocated.
  std::vector<TAtom> atomStore_;
  // Which columns hold an atom, and which rows of each column, kept with Cells, so that a
  // search window finds its occupied cells without probing the empty ones.
  static constexpr std::size_t ColumnWords = (CellColumns + 63) / 64;
  static constexpr std::size_t RowWords = (CellRows + 63) / 64;
  std::array<std::uint64_t, ColumnWords> occupiedColumns_{};
  std::array<std::array<std::uint64_t, RowWords>, CellColumns> occupiedRows_{};

  // Scratch of a regrouping, reused so that a step allocates nothing: the atoms still
  // waiting for a ring, and the atoms whose partners are yet to be taken.
  TRegroupPool pool_;
  std::vector<TAtom*> gatherStack_;

  // Registers the atom in the cell of its position, if that cell exists.
  void Enter(TAtom& atom);
  void RegroupMolecules(TAtom& p, TAtom& q);
  void GatherMolecule(TAtom& atom);
};
