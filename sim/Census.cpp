#include "Census.h"

#include <algorithm>
#include <map>

std::string HillFormula(const std::vector<std::pair<std::string, int>>& symbolCounts) {
  std::map<std::string, int> counts;
  for (const auto& [symbol, count] : symbolCounts) counts[symbol] += count;

  std::string formula;
  auto append = [&](const std::string& symbol, int count) {
    formula += symbol;
    if (count != 1) formula += std::to_string(count);
  };
  const bool organic = counts.contains("C");
  if (organic) {
    append("C", counts["C"]);
    counts.erase("C");
    if (auto h = counts.find("H"); h != counts.end()) {
      append("H", h->second);
      counts.erase(h);
    }
  }
  for (const auto& [symbol, count] : counts) append(symbol, count);
  return formula;
}

std::vector<TFormulaCount> TakeCensus(const TGrid& grid) {
  std::vector<bool> counted(grid.Atoms.Count(), false);
  std::map<std::string, int> molecules;
  for (const TAtom& first : grid.Atoms) {
    if (counted[grid.IndexOf(first)]) continue;
    std::map<std::string, int> symbols;
    const TAtom* atom = &first;
    do {
      counted[grid.IndexOf(*atom)] = true;
      ++symbols[atom->AtomType()->Symbol];
      atom = atom->NextInMolecule();
    } while (atom != &first);
    ++molecules[HillFormula({symbols.begin(), symbols.end()})];
  }
  std::vector<TFormulaCount> census;
  for (const auto& [formula, count] : molecules) census.push_back({formula, count});
  return census;
}

std::vector<TFormulaCount> MostCommon(std::vector<TFormulaCount> census, std::size_t count) {
  std::stable_sort(census.begin(), census.end(),
                   [](const TFormulaCount& a, const TFormulaCount& b) { return a.Count > b.Count; });
  if (census.size() > count) census.resize(count);
  return census;
}
