// The settings tables of tests/compared-tables.txt, built into the test program so that it
// finds them wherever it runs (under an emulator, in another folder).
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "SettingsTable.h"

struct TComparedTable {
  std::string Name;
  TAtomModelTable Table;
  int Steps = 0;
  std::uint64_t Digest = 0;
};

inline std::vector<TComparedTable> ComparedTables() {
  static const char* const text =
#include "compared_tables.inc"
      ;
  std::vector<TComparedTable> tables;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string name, counts, redux, digest;
    int steps = 0;
    if (!(fields >> name >> counts >> redux >> steps >> digest))
      throw std::runtime_error("compared-tables.txt: cannot read '" + line + "'");
    const auto countTexts = PerElementTexts(counts);
    const auto reduxTexts = PerElementTexts(redux);
    if (!countTexts || !reduxTexts)
      throw std::runtime_error("compared-tables.txt: not four values in '" + line + "'");
    TComparedTable table{name, BuiltInAtomModels, steps, std::stoull(digest, nullptr, 16)};
    for (std::size_t i = 0; i < ElementCount; ++i) {
      table.Table[i].Number = StrToInt((*countTexts)[i]);
      table.Table[i].Redux = ReduxOfText((*reduxTexts)[i], '.');
    }
    tables.push_back(table);
  }
  return tables;
}
