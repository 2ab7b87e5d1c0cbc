// Every kind of fault of a formula reaches the end-of-step check, with its own message, on
// every platform: the processor's flags and the library's functions must agree on them.
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "Arithmetic.h"
#include "FloatFault.h"

namespace {

using std::sqrt;

// A value the compiler cannot fold into a constant.
Ext AtRunTime(int value) {
  static volatile int holder;
  holder = value;
  return Ext(holder);
}

const Ext Largest = ExtFromParts(false, UINT64_MAX, 16383 - 63);

TEST(FloatFaults, EachIsRaisedWithItsMessage) {
  struct Case { const char* formula; Ext (*evaluate)(); const char* message; };
  const Case cases[] = {
      {"sqrt(-1)", [] { return sqrt(AtRunTime(-1)); }, InvalidOpMessage},
      {"0 / 0", [] { return AtRunTime(0) / AtRunTime(0); }, InvalidOpMessage},
      {"1 / 0", [] { return AtRunTime(1) / AtRunTime(0); }, ZeroDivideMessage},
      {"largest * 2", [] { return Largest * AtRunTime(2); }, OverflowMessage},
      // Beyond the largest float only when rounded to float.
      {"float(2^128)", [] { return Ext(ToSingle(ExtFromParts(false, 1, 128) * AtRunTime(1))); },
       OverflowMessage},
  };
  for (const Case& c : cases) {
    ClearFloatFaults();
    c.evaluate();
    try {
      RaiseFloatFaults();
      ADD_FAILURE() << c.formula << " raised nothing";
    } catch (const EFloatFault& fault) {
      EXPECT_STREQ(fault.what(), c.message) << c.formula;
    }
  }
  ClearFloatFaults();
  EXPECT_EQ(sqrt(AtRunTime(4)), 2);
  EXPECT_NO_THROW(RaiseFloatFaults()) << "a square root of a positive number";
}

}  // namespace
