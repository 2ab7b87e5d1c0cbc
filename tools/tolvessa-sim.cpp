// tolvessa-sim: one world without a window, for tests, benchmarks and people who study runs.
#include <cstdio>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "CheckedOutput.h"
#include "SimOptions.h"
#include "SimRun.h"

namespace {

// The copyright line is LICENSE's own.
constexpr const char* VersionText =
    "tolvessa-sim " TOLVESSA_VERSION "\n"
    "Copyright (c) 2026 The Tolvessa developers\n"
    "Released under the MIT licence: free to use, copy, change and pass on, with no warranty.\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Line ends stay "\n", so the output is the same bytes on every platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  TSimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& error) {
    std::fprintf(stderr, "tolvessa-sim: %s\nTry 'tolvessa-sim --help' for the usage.\n",
                 error.what());
    return 2;
  }
  // Large dumps: let stdio buffer generously.
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  TCheckedOutput out(stdout, "stdout");
  try {
    int status = 0;
    if (options.Help)
      out.Put(SimUsage);
    else if (options.Version)
      out.Put(VersionText);
    else
      status = RunSim(options, out, stderr);
    out.Flush();
    return status;
  } catch (const EOutputError& lost) {
    std::fprintf(stderr, "tolvessa-sim: %s\n", lost.what());
    return 1;
  }
}
