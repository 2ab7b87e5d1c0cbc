// The molecules of a world by formula.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "uGrid.h"

// Symbols in Hill order (with carbon: C, then H, then the rest alphabetically; without:
// all alphabetically), a count of 1 omitted: CH4, H2O, HNO, O2; a lone atom is its symbol.
std::string HillFormula(const std::vector<std::pair<std::string, int>>& symbolCounts);

struct TFormulaCount {
  std::string Formula;
  int Count;
};

// One entry per formula, a molecule being one NextInMolecule ring; sorted by formula as a
// byte string.
std::vector<TFormulaCount> TakeCensus(const TGrid& grid);

// The count formulas with the most molecules, most first; equal counts in census order.
std::vector<TFormulaCount> MostCommon(std::vector<TFormulaCount> census, std::size_t count);
