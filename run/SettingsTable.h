// The settings table as every front end shows it, and what OK does with it: the texts of
// the filled table, storing them into an element table with the window's conversions and
// messages, and the world built from a table. The window, the page, the tool, the
// benchmarks and the tests all build their worlds here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "WorldState.h"
#include "convert.h"
#include "uGrid.h"

// Cells are addressed column first, then row; row 0 and column 0 are fixed.
inline constexpr int TableColumns = 3;
inline constexpr int TableRows = 1 + static_cast<int>(ElementCount);
inline constexpr int ReduxColumn = 1;
inline constexpr int NumberColumn = 2;

// The texts of every cell, fixed ones included: Texts[row][column].
struct TTableTexts {
  std::array<std::array<std::string, TableColumns>, TableRows> Texts;

  std::string& Cell(int column, int row) { return Texts.at(row).at(column); }
  const std::string& Cell(int column, int row) const { return Texts.at(row).at(column); }
};

inline bool IsEditableCell(int column, int row) {
  return column >= ReduxColumn && column < TableColumns && row >= 1 && row < TableRows;
}

// The table as the window fills it: the captions, each row's symbol, its Redux text (cut
// to six characters) and its count.
TTableTexts FilledTable(const TAtomModelTable& table, char decimalSeparator);

// What OK does: each row's Redux, then its count, stored into `table` as soon as it
// converts, so a refused cell leaves the rows before it (and its own row's Redux when the
// count is refused) stored. Then a table the world would refuse is refused as well, with
// the world's own message. Throws what the refused cell or count throws.
void StoreTable(const TTableTexts& texts, char decimalSeparator, TAtomModelTable& table);

// The built-in table with these counts and Redux values.
TAtomModelTable TableOf(const std::array<std::int32_t, ElementCount>& counts,
                        const std::array<float, ElementCount>& redux);

// A new world from the table, from a fresh random source: the same table always gives the
// same world. Throws std::length_error beyond MaxAtoms and std::bad_alloc without memory.
std::unique_ptr<TGrid> BuildWorld(const TAtomModelTable& table);
// The world a saved state describes, with the table and the random source it was made with.
// Throws EWorldStateError, changing nothing, for a state no world could be in.
std::unique_ptr<TGrid> BuildWorld(const TWorldState& state);

// "H,C,N,O": one text per element, split at the commas; nothing unless there are four.
std::optional<std::array<std::string, ElementCount>> PerElementTexts(const std::string& text);
