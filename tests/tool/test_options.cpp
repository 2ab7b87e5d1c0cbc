// The tool's numbers, read as the usage says: each Redux value read as the settings table
// reads it, into the extended format and then to the nearest float.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "SimOptions.h"

namespace {

TEST(SimOptions, ReduxIsRoundedToTheNearestFloat) {
  struct Case {
    const char* text;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"0.1", 0x3dcccccd},
      {"1e-40", 0x000116c2},            // a subnormal
      {"7.1e-46", 0x00000001},          // nearer the least subnormal than zero
      {"7e-46", 0x00000000},            // nearer zero
      {"1e-46", 0x00000000},
      {"-1e-46", 0x80000000},
      {"1e-99999", 0x00000000},
      {"3.4028235677e38", 0x7f7fffff},  // still nearer the largest float than infinity
      // Just below the midpoint of 0.49999997 and 0.5, but within half an extended unit
      // of it: the extended value is the midpoint, which goes to the even 0.5.
      {"0.4999999850988388061523437499990000000000", 0x3f000000},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.text) + ",0,0,0";
    const TSimOptions options = ParseSimOptions({"--redux", text});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(options.Redux[0]), c.bits) << c.text;
  }
  for (const char* beyond : {"3.40282357e38", "-3.40282357e38", "1e39", "inf"})
    EXPECT_THROW(ParseSimOptions({"--redux", std::string(beyond) + ",0,0,0"}), EUsageError)
        << beyond;
}

}  // namespace
