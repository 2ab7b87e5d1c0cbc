/*
 * Rows gather in one string behind the header, in the order of the Take calls, and reach the disk
 * only when Write hands the whole text to ReplaceFile.
 */
#include "CensusTsv.h"

#include <vector>

#include "Census.h"
#include "SafeFile.h"

TCensusTsv::TCensusTsv(std::string path) : path_(std::move(path)), text_("step\tformula\tcount\n") {}

void TCensusTsv::Take(const TGrid& grid, std::int64_t step) {
  if (!Wanted()) return;
  const std::string prefix = std::to_string(step) + "\t";
  for (const TFormulaCount& entry : TakeCensus(grid))
    text_ += prefix + entry.Formula + "\t" + std::to_string(entry.Count) + "\n";
}

void TCensusTsv::Write() const {
  if (Wanted()) ReplaceFile(path_, std::vector<unsigned char>(text_.begin(), text_.end()));
}
