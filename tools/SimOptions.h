// The command line of tolvessa-sim.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "uGrid.h"

struct TSimOptions {
  std::array<std::int32_t, ElementCount> Counts{};
  std::array<float, ElementCount> Redux{};
  std::int64_t Steps = 1000;
  std::int64_t DumpEvery = 0;  // 0: only the final state
  std::int64_t CensusEvery = 0;  // 0: only the final census
  std::string CensusTsv;         // empty: census lines on stdout, if any
  std::string FramesDir;         // empty: no frames written
  std::int64_t FrameEvery = 1;
  bool CheckInvariants = false;
  bool Digest = false;  // print the final state's digest after it
  std::string LoadFile;  // empty: a new world from the table
  std::string SaveFile;  // empty: the world is not saved
  bool Help = false;
  bool Version = false;
};

// A flag or value that does not parse; the message names the flag and the text.
class EUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

extern const char* const SimUsage;

// The census's interval in the file of --census-tsv when --census-every is not given.
constexpr std::int64_t TsvCensusEvery = 10;

// Parses the arguments after the program name; defaults come from the built-in table.
TSimOptions ParseSimOptions(const std::vector<std::string>& args);
