// The census over time as tidy tab-separated values: one row per formula and step, read as
// it is by pandas, R or gnuplot, unlike the census lines, which hold a step per line.
#pragma once

#include <cstdint>
#include <string>

class TGrid;

class TCensusTsv {
public:
  // Nothing is taken or written when path is empty.
  explicit TCensusTsv(std::string path);

  // The rows "step<TAB>formula<TAB>count" of the world's census, one per formula present.
  void Take(const TGrid& grid, std::int64_t step);
  // Writes the header and every row taken as ReplaceFile does: whole or not at all.
  // Throws EOutputError naming the file when it cannot be written.
  void Write() const;
  bool Wanted() const { return !path_.empty(); }

private:
  std::string path_;
  std::string text_;
};
