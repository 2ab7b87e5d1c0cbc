/*
 * Turns the argument list into a checked TSimOptions, or throws EUsageError with a message fit to
 * print. ParseSimOptions starts from the built-in table's values, walks the arguments once and
 * passes each value to a parser that checks it on the spot, so a bad flag is refused before a
 * world is built. The names of the flags read are kept in a list, from which CheckCombination
 * judges the rules between flags once the walk is over. Help and version leave early and skip that
 * last step.
 */
#include "SimOptions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include "SettingsTable.h"

// The defaults of --steps, --census-every and --frame-every are written out here by hand; they
// repeat TSimOptions and TsvCensusEvery and must change with them.
const char* const SimUsage =
    "usage: tolvessa-sim [--counts H,C,N,O] [--redux H,C,N,O] [--steps N] [--dump-every K]\n"
    "                    [--census-every K] [--census-tsv FILE]\n"
    "                    [--frames DIR [--frame-every K]] [--check-invariants] [--digest]\n"
    "                    [--load FILE] [--save FILE] [--help | -h] [--version] [--]\n"
    "\n"
    "Runs one world without a window and prints its state and its molecules.\n"
    "A flag's value may also follow it after '=', as in --steps=500. '--' ends the\n"
    "flags; --help and --version end them too, and win over any flag after them.\n"
    "\n"
    "  --counts H,C,N,O    atoms of each element (32-bit integers, read as the settings\n"
    "                      table reads them; default 32,4,3,6)\n"
    "  --redux H,C,N,O     Redux value of each element (decimal numbers, point separator,\n"
    "                      read as the settings table reads them: to the extended format,\n"
    "                      then to the nearest float; default 0.2,0.1,-0.1,-0.3)\n"
    "  --steps N           steps to run (default 1000)\n"
    "  --dump-every K      print the state at step 0 and after every K-th step;\n"
    "                      0 or absent prints only the final state\n"
    "  --census-every K    after every K-th step print the line\n"
    "                      'census S FORMULA=COUNT ...' (formulas sorted as in the census);\n"
    "                      with --census-tsv, the K of its rows (default 10)\n"
    "  --census-tsv FILE   write the census at step 0 and every K-th step into FILE, in\n"
    "                      place of the census lines: tab-separated values, the header\n"
    "                      'step<TAB>formula<TAB>count', then one row per formula present;\n"
    "                      FILE is written when the run ends, whole or not at all, as a\n"
    "                      frame is\n"
    "  --frames DIR        write the frame the window would show, as DIR/frame-SSSSSS.png\n"
    "                      (S the step, six digits or more), at step 0 and every K-th step\n"
    "  --frame-every K     the K of --frames (default 1)\n"
    "  --check-invariants  verify bonds and molecule rings after every step; when one\n"
    "                      breaks, report it on stderr and exit 1\n"
    "  --digest            after the final state print the line 'digest S HEX': the\n"
    "                      64-bit digest of the whole state (16 hex digits), the same\n"
    "                      for the same run on every build, the web page's included\n"
    "  --load FILE         go on with the run saved in FILE (by --save, or by the window\n"
    "                      or the page) for --steps more steps, the step numbers going on\n"
    "                      from the saved one; its table is the one saved with it, so\n"
    "                      --counts and --redux are refused beside it\n"
    "  --save FILE         after the last step save the run in FILE, written whole to a\n"
    "                      new file beside it and renamed into place (a link at FILE is\n"
    "                      replaced, never written through); not after a fault\n"
    "  --help, -h          print this help and exit\n"
    "  --version           print the version and the licence, and exit\n"
    "\n"
    "Output: state blocks, each the line 'step S' and one line per atom\n"
    "  i X Y VX VY next b0 b1 b2 b3 b4\n"
    "(values as printf %.9g, next the index of the next atom of its molecule ring, b the\n"
    "atoms in bond slots 0 to 4, -1 for a free slot); then 'census' and one line\n"
    "'FORMULA COUNT' per molecule formula (Hill order), sorted by formula.\n"
    "A floating-point fault, or a world too large to create, prints 'error MESSAGE' after\n"
    "the last complete block and exits 1. A flag or value that does not parse, or a\n"
    "--load FILE that cannot be read or is no whole saved run, exits 2.\n"
    "Output that cannot be written (stdout, a frame, the census file or the saved run)\n"
    "stops the run, is named on stderr and exits 1; a closed pipe ends the run by SIGPIPE,\n"
    "silently, unless SIGPIPE is ignored.\n";

namespace {

// The reason completes the sentence, as in "--steps: 'x' is not a non-negative integer", so it has
// to be a noun phrase. Callers rely on this not returning: they go on to use the parsed value
// without another check.
[[noreturn]] void Refuse(const std::string& flag, const std::string& text, const char* why) {
  throw EUsageError(flag + ": '" + text + "' is not " + why);
}

// from_chars stops at the first character that does not fit, so "500x" would pass as 500 without
// the test that it reached the end. It skips no leading blank and takes no plus sign, and a number
// too large for T is an error, not a wrapped value. A minus sign does parse; the callers check the
// range.
template <typename T>
bool ParseWhole(const std::string& text, T& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty();
}

// On failure the message quotes the whole list as typed, not the part at fault.
std::array<std::string, ElementCount> SplitPerElement(const std::string& flag,
                                                     const std::string& text, const char* why) {
  const auto parts = PerElementTexts(text);
  if (!parts) Refuse(flag, text, why);
  return *parts;
}

// Counts and Redux values are read as the settings table reads its cells (a Redux value
// with a point as separator), so the same text gives the same run in the tool, the window
// and a link to the page.
std::array<std::int32_t, ElementCount> ParseCounts(const std::string& flag, const std::string& text) {
  constexpr const char* why = "four integers H,C,N,O";
  std::array<std::int32_t, ElementCount> counts{};
  const auto parts = SplitPerElement(flag, text, why);
  for (std::size_t i = 0; i < ElementCount; ++i) {
    try {
      // The converter's own error type must not leave here: main catches EUsageError around the
      // parsing, and that is what gives the usage hint and exit status 2.
      counts[i] = StrToInt(parts[i]);
    } catch (const EConvertError&) {
      Refuse(flag, text, why);
    }
  }
  return counts;
}

std::array<float, ElementCount> ParseRedux(const std::string& flag, const std::string& text) {
  constexpr const char* why = "four decimal numbers H,C,N,O within the range of a float";
  std::array<float, ElementCount> redux{};
  const auto parts = SplitPerElement(flag, text, why);
  for (std::size_t i = 0; i < ElementCount; ++i) {
    // The net is wider than in ParseCounts: any standard exception from the conversion becomes the
    // same refusal, whose text therefore names both the form and the float range.
    try {
      redux[i] = ReduxOfText(parts[i], '.');
    } catch (const std::exception&) {
      Refuse(flag, text, why);
    }
  }
  return redux;
}

// Zero is a real value here: no steps, no dumps or no census lines. The upper end is that of 64
// bits, so 9223372036854775807 passes and 9223372036854775808 is refused.
std::int64_t ParseNonNegative(const std::string& flag, const std::string& text) {
  std::int64_t value = 0;
  if (!ParseWhole(text, value) || value < 0) Refuse(flag, text, "a non-negative integer");
  return value;
}

// For --frame-every, where 0 would not mean "off": the run writes its first frame regardless, and
// an interval of 0 would then give no more.
std::int64_t ParsePositive(const std::string& flag, const std::string& text) {
  std::int64_t value = 0;
  if (!ParseWhole(text, value) || value <= 0) Refuse(flag, text, "a positive integer");
  return value;
}

// The tool writes only into an existing folder we may write to; it creates no folder.
// Says why folder is not one; nullptr when it is.
const char* UnwritableFolder(const std::string& folder) {
  struct stat info {};
  // stat follows links, so a link to a folder counts as one. The phrases returned are worded to
  // follow Refuse's "is not".
  if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return "an existing folder";
  // Creating a file in a folder takes both rights: to write its entries and to pass through it.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "a folder we may write to";
  return nullptr;
}

// An empty text is refused, so an empty FramesDir later means that the flag was not given.
// ParseOutputFile and ParseLoadFile keep the same rule for their fields.
std::string ParseFramesDir(const std::string& flag, const std::string& text) {
  if (const char* why = UnwritableFolder(text)) Refuse(flag, text, why);
  return text;
}

// A file the run writes at its end, refused now rather than after a long run: no name, a
// folder at the name, or no folder we may write to to hold it.
std::string ParseOutputFile(const std::string& flag, const std::string& text) {
  const std::filesystem::path path(text);
  struct stat info {};
  // A path such as "out/" has no file name. A failing stat is no reason to refuse, since the file
  // need not exist yet.
  if (text.empty() || !path.has_filename() ||
      (::stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
    Refuse(flag, text, "a file name");
  // A bare "census.tsv" has no parent path and lands in the current folder, so "." is checked; for
  // "out/census.tsv" it is "out".
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  // The folder's own reason is dropped because the text quoted is the file's path. This is an
  // early check: the write at the end can still fail, and ReplaceFile reports that.
  if (UnwritableFolder(folder)) Refuse(flag, text, "a file in a folder we may write to");
  return text;
}

// Whether the file can be read and holds a saved run is found out when the run starts, in
// StartingWorld, which also ends in exit status 2.
std::string ParseLoadFile(const std::string& flag, const std::string& text) {
  if (text.empty()) Refuse(flag, text, "a file name");
  return text;
}

// Counts and Redux take the order of the built-in table, index by index, so the lists typed on the
// command line must follow that order too.
TSimOptions DefaultOptions() {
  TSimOptions options;
  for (std::size_t i = 0; i < BuiltInAtomModels.size(); ++i) {
    options.Counts[i] = BuiltInAtomModels[i].Number;
    options.Redux[i] = BuiltInAtomModels[i].Redux;
  }
  return options;
}

// The checks between flags, once all are read.
// given holds the flags in the order they came.
void CheckCombination(TSimOptions& options, const std::vector<std::string>& given) {
  // Asks whether a flag was typed, which the options alone cannot tell: "--frame-every 1" leaves
  // the same value as the default, yet still needs --frames.
  auto gave = [&](std::string_view flag) { return std::ranges::find(given, flag) != given.end(); };
  if (gave("--frame-every") && options.FramesDir.empty())
    throw EUsageError("--frame-every: needs --frames DIR");
  // A saved run brings its table with it.
  const auto tableFlag = std::ranges::find_if(
      given, [](const std::string& flag) { return flag == "--counts" || flag == "--redux"; });
  // The search returns the first match, so with both table flags present the message names the one
  // typed first.
  if (!options.LoadFile.empty() && tableFlag != given.end())
    throw EUsageError(*tableFlag + ": not with --load, whose run goes on with the table saved with it");
  // What follows concerns the census file alone; a check on other flags belongs above this return.
  if (options.CensusTsv.empty()) return;
  // An absent interval becomes 10, while a typed 0 stays and is refused below. Without
  // --census-tsv that 0 is valid and leaves just the final census.
  if (!gave("--census-every")) options.CensusEvery = TsvCensusEvery;
  if (options.CensusEvery == 0)
    throw EUsageError("--census-every: 0 takes no census, but --census-tsv needs one");
}

}  // namespace

// Arguments are handled strictly from left to right, so the first bad one is the one reported. A
// flag given twice is checked both times and the last value stays: "--steps 5 --steps=7" runs 7
// steps.
TSimOptions ParseSimOptions(const std::vector<std::string>& args) {
  TSimOptions options = DefaultOptions();
  using TValueFlag = std::function<void(const std::string& flag, const std::string& value)>;
  // A new flag with a value needs an entry here; one without a value needs a place in plainFlag
  // and a branch of its own in the loop. The handlers write into options by reference, so the map
  // must not outlive this call.
  const std::map<std::string, TValueFlag> valueFlags = {
      {"--counts", [&](auto& f, auto& v) { options.Counts = ParseCounts(f, v); }},
      {"--redux", [&](auto& f, auto& v) { options.Redux = ParseRedux(f, v); }},
      {"--steps", [&](auto& f, auto& v) { options.Steps = ParseNonNegative(f, v); }},
      {"--dump-every", [&](auto& f, auto& v) { options.DumpEvery = ParseNonNegative(f, v); }},
      {"--census-every",
       [&](auto& f, auto& v) { options.CensusEvery = ParseNonNegative(f, v); }},
      {"--census-tsv", [&](auto& f, auto& v) { options.CensusTsv = ParseOutputFile(f, v); }},
      {"--frames", [&](auto& f, auto& v) { options.FramesDir = ParseFramesDir(f, v); }},
      {"--frame-every", [&](auto& f, auto& v) { options.FrameEvery = ParsePositive(f, v); }},
      {"--load", [&](auto& f, auto& v) { options.LoadFile = ParseLoadFile(f, v); }},
      {"--save", [&](auto& f, auto& v) { options.SaveFile = ParseOutputFile(f, v); }},
  };
  std::vector<std::string> given;

  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      // The tool takes no operands: nothing may follow the end of the flags.
      if (i + 1 < args.size()) throw EUsageError("unexpected argument '" + args[i + 1] + "'");
      break;
    }
    std::string flag = args[i];
    std::string value;
    // Tells "--steps=" from "--steps": the first has an empty value, which its parser refuses, and
    // must not swallow the next argument instead.
    bool inlineValue = false;
    // The first '=' splits, so "--save=a=b" names the file "a=b". The value is copied out before
    // resize cuts it off the flag. Short forms are not split: "-h=1" ends as an unknown flag.
    if (const std::size_t eq = flag.find('='); flag.starts_with("--") && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
      inlineValue = true;
    }
    const bool plainFlag = flag == "--help" || flag == "-h" || flag == "--version" ||
                           flag == "--check-invariants" || flag == "--digest";
    // Stands before the branches that act on these flags; otherwise "--digest=0" would turn the
    // digest on.
    if (plainFlag && inlineValue)
      throw EUsageError(flag + ": takes no value, but got '" + value + "'");
    // As GNU tools do, help and version are answered where they stand: what follows
    // them is not read, so it cannot turn them into a refusal.
    if (flag == "--help" || flag == "-h") {
      options.Help = true;
      // Leaves without CheckCombination, so "--frame-every 2 --help" shows the help. Values before
      // it have already been checked, though: "--steps x --help" is refused.
      return options;
    }
    if (flag == "--version") {
      options.Version = true;
      return options;
    }
    if (flag == "--check-invariants") {
      options.CheckInvariants = true;
    } else if (flag == "--digest") {
      options.Digest = true;
    } else if (auto handler = valueFlags.find(flag); handler != valueFlags.end()) {
      if (!inlineValue) {
        if (i + 1 >= args.size()) throw EUsageError(flag + ": a value is missing");
        // The next argument is taken whatever it looks like, "--" and flag names included: "--save
        // --digest" saves to a file called "--digest". Moving i on keeps the loop from reading it
        // again as a flag.
        value = args[++i];
      }
      handler->second(flag, value);
    } else {
      // Quotes the argument as typed, with its "=value" if it had one; i has not moved in this
      // branch.
      throw EUsageError("unknown flag '" + args[i] + "'");
    }
    // The bare name is stored, without a value, because CheckCombination compares whole strings.
    given.push_back(flag);
  }
  // Has to wait for the end of the loop, as flags may come in any order: "--frame-every 2 --frames
  // DIR" is valid.
  CheckCombination(options, given);
  return options;
}
