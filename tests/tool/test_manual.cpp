// What tolvessa-sim says about itself: its version, and a manual page that documents every
// flag its usage names.
#include "tool/ToolProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every "--flag" and "-f" in the text.
std::set<std::string> FlagsIn(const std::string& text) {
  static const std::regex flag(R"((^|[\s\[|,])(--?[a-z][a-z-]*))");
  std::set<std::string> flags;
  for (std::sregex_iterator at(text.begin(), text.end(), flag), end; at != end; ++at)
    flags.insert((*at)[2]);
  return flags;
}

// The flags of the page's OPTIONS section: the bold words of each entry's term line.
std::set<std::string> DocumentedFlags(const std::string& page) {
  const std::size_t start = page.find(".SH OPTIONS\n");
  const std::size_t end = page.find("\n.SH ", start + 1);
  std::istringstream options(page.substr(start, end - start));
  static const std::regex bold(R"(\\fB([^\\]*(\\-[^\\]*)*)\\fR)");
  std::set<std::string> flags;
  bool term = false;
  for (std::string line; std::getline(options, line); term = line == ".TP") {
    if (!term) continue;
    for (std::sregex_iterator at(line.begin(), line.end(), bold), stop; at != stop; ++at)
      flags.insert(std::regex_replace((*at)[1].str(), std::regex(R"(\\-)"), "-"));
  }
  return flags;
}

// The version, then the licence: the copyright line of LICENSE and its name.
TEST(Tool, VersionIsTheProjectsWithItsLicence) {
  const TToolResult run = RunTool({"--version"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "");
  const std::vector<std::string> lines = Lines(run.Out);
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  EXPECT_EQ(lines[0], "tolvessa-sim " TOLVESSA_VERSION);
  const std::string licence = ReadFile(TOLVESSA_LICENSE);
  ASSERT_TRUE(licence.starts_with("MIT License\n")) << TOLVESSA_LICENSE;
  EXPECT_NE(licence.find("\n" + lines[1] + "\n"), std::string::npos) << lines[1];
  EXPECT_TRUE(lines[1].starts_with("Copyright")) << lines[1];
  EXPECT_NE(lines[2].find("MIT licence"), std::string::npos) << lines[2];
}

TEST(Manual, DocumentsEveryFlagOfTheUsage) {
  const std::string help = RunTool({"--help"}).Out;
  const std::string usage = help.substr(0, help.find("\n\n"));
  const std::set<std::string> used = FlagsIn(usage);
  ASSERT_TRUE(used.contains("--steps") && used.contains("--version")) << usage;

  const std::string page = ReadFile(TOLVESSA_SIM_MANUAL);
  ASSERT_NE(page.find(".SH OPTIONS\n"), std::string::npos) << TOLVESSA_SIM_MANUAL;
  EXPECT_EQ(DocumentedFlags(page), used);
  EXPECT_NE(page.find("\"Tolvessa " TOLVESSA_VERSION "\""), std::string::npos);
}

}  // namespace
