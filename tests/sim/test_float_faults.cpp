// Every kind of fault of a formula reaches the end-of-step check, with its own message, on
// every platform: the processor's flags and the library's functions must agree on them.
#include <cmath>
#include <cstdint>
#include <cstring>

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

// A float of the given bits, loaded at run time: a quiet NaN or an infinity made so raises
// nothing, unlike one computed.
Ext FromFloatBits(std::uint32_t bits) {
  static volatile std::uint32_t holder;
  holder = bits;
  const std::uint32_t loaded = holder;
  float value;
  std::memcpy(&value, &loaded, sizeof value);
  return Ext(value);
}
constexpr std::uint32_t QuietNaN = 0x7FC00000;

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

// The faults of comparisons and conversions are the model's, not the compiler's: an ordered
// comparison of a NaN is an invalid operation and an equality test is quiet, and a
// conversion that its range check refuses raises nothing, on both extended types.
TEST(FloatFaults, ComparisonsAndConversionsFaultOnlyWhereTheModelSays) {
  struct Case { const char* formula; bool (*evaluate)(); bool faults; };
  const Case cases[] = {
      {"nan < 1", [] { return FromFloatBits(QuietNaN) < AtRunTime(1); }, true},
      {"nan > 1", [] { return FromFloatBits(QuietNaN) > AtRunTime(1); }, true},
      {"nan <= 1", [] { return FromFloatBits(QuietNaN) <= AtRunTime(1); }, true},
      {"1 >= nan", [] { return AtRunTime(1) >= FromFloatBits(QuietNaN); }, true},
      {"nan == 1", [] { return FromFloatBits(QuietNaN) == AtRunTime(1); }, false},
      {"nan != nan", [] { Ext n = FromFloatBits(QuietNaN); return n != n; }, false},
      {"RoundHalfEven(nan)", [] { return RoundHalfEven(FromFloatBits(QuietNaN)) == 0; }, true},
      {"RoundHalfEven(1e38)", [] { return RoundHalfEven(Ext(1e38f) * AtRunTime(1)) == 0; }, false},
      {"RoundHalfEven(-2^63)", [] { return RoundHalfEven(ExtFromParts(true, 1, 63) * AtRunTime(1)) == 0; }, false},
      {"TruncateTowardZero(1e38)", [] { return TruncateTowardZero(Ext(1e38f) * AtRunTime(1)) == 0; }, false},
      {"TruncateTowardZero(2^40)", [] { return TruncateTowardZero(ExtFromParts(false, 1, 40) * AtRunTime(1)) == 0; }, false},
      {"TruncateTowardZero(-inf)", [] { return TruncateTowardZero(FromFloatBits(0xFF800000)) == 0; }, false},
  };
  for (const Case& c : cases) {
    ClearFloatFaults();
    const bool faults = [&] {
      volatile bool result = c.evaluate();
      static_cast<void>(result);
      try {
        RaiseFloatFaults();
        return false;
      } catch (const EFloatFault& fault) {
        EXPECT_STREQ(fault.what(), InvalidOpMessage) << c.formula;
        return true;
      }
    }();
    EXPECT_EQ(faults, c.faults) << c.formula;
  }
  ClearFloatFaults();
}

}  // namespace
