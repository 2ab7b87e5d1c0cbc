// The software extended type against the x87: every operation on the same operands must
// give the same bits and raise the same faults. Operands come from families rich in edge
// cases. TOLVESSA_DIFFERENTIAL_SCALE=N runs N times as many pairs (the default is 1).
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>

#include "Arithmetic.h"
#include "SoftExtended.h"

namespace {

// The hardware type's ToSingle, RoundHalfEven and TruncateTowardZero are the oracle.

using Hard = long double;
using Wide = unsigned __int128;

Hard ToHard(SoftExtended x) {
  Hard h = 0;
  const std::uint64_t significand = x.Significand();
  const std::uint16_t signExponent = x.SignExponent();
  std::memcpy(&h, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&h) + 8, &signExponent, 2);
  return h;
}

SoftExtended FromHard(Hard h) {
  std::uint64_t significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, &h, 8);
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&h) + 8, 2);
  return SoftExtended::FromBits(significand, signExponent);
}

std::string Hex(SoftExtended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, x.SignExponent(), x.Significand());
  return text;
}

constexpr int Watched = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

// Reads the hardware's flags and clears them, cheaply when none is raised (clearing them
// costs more than the operation tested).
unsigned HardFaults() {
  const int raised = std::fetestexcept(Watched);
  if (raised != 0) std::feclearexcept(Watched);
  return ((raised & FE_OVERFLOW) ? SoftOverflow : 0) |
         ((raised & FE_DIVBYZERO) ? SoftZeroDivide : 0) | ((raised & FE_INVALID) ? SoftInvalid : 0);
}

std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// What an operation gave: its bits (extended, float or integer, widened) and its faults.
struct TOutcome {
  std::uint64_t low = 0;
  std::uint32_t high = 0;
  unsigned faults = 0;
  bool operator==(const TOutcome&) const = default;
};

TOutcome Of(SoftExtended x, unsigned faults) { return {x.Significand(), x.SignExponent(), faults}; }
TOutcome Of(float f, unsigned faults) { return {Bits(f), 0, faults}; }
TOutcome Of(std::int64_t i, unsigned faults) { return {static_cast<std::uint64_t>(i), 0, faults}; }
TOutcome Of(Hard x, unsigned faults) { return Of(FromHard(x), faults); }

std::string Describe(const TOutcome& o) {
  char text[64];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64 " faults %u", o.high, o.low, o.faults);
  return text;
}

// One operation, on both types.
struct TOperation {
  const char* name;
  bool binary;
  std::function<TOutcome(Hard, Hard)> hardware;
  std::function<TOutcome(SoftExtended, SoftExtended)> software;
};

// Hardware operands pass through volatile so that nothing is folded at compile time.
template <typename F>
TOutcome OnHardware(Hard a, Hard b, F f) {
  volatile Hard va = a, vb = b;
  // A volatile result keeps the operation ahead of the flags' test.
  volatile auto result = f(va, vb);
  const unsigned faults = HardFaults();
  return Of(static_cast<decltype(f(va, vb))>(result), faults);
}

template <typename F>
TOutcome OnSoftware(SoftExtended a, SoftExtended b, F f) {
  ClearSoftFaults();
  const auto result = f(a, b);
  // The software type must never leave a hardware flag behind either.
  return Of(result, SoftFaults() | (HardFaults() << 4));
}


#define TOLVESSA_BINARY(name, expr)                                                          \
  TOperation {                                                                               \
    name, true, [](Hard a, Hard b) { return OnHardware(a, b, [](Hard x, Hard y) { return expr; }); }, \
        [](SoftExtended a, SoftExtended b) {                                                 \
          return OnSoftware(a, b, [](SoftExtended x, SoftExtended y) { return expr; });      \
        }                                                                                    \
  }

std::int64_t Truth(bool b) { return b ? 1 : 0; }

// The float operand of the mixed operations: b itself where it is a float, else a float
// made of some of its bits.
float FloatFor(Hard b) {
  const SoftExtended soft = FromHard(b);
  const float f = soft.ToSingle();
  const SoftExtended back(f);
  ClearSoftFaults();
  if (back.Significand() == soft.Significand() && back.SignExponent() == soft.SignExponent())
    return f;
  auto bits = static_cast<std::uint32_t>(soft.Significand() >> 32) ^
              (std::uint32_t{soft.SignExponent()} << 16);
  // Never a signaling NaN: which NaN the x87 then gives depends on whether the compiler
  // loads the float first (which quiets it) or adds it from memory, and no world holds one.
  if ((bits & 0x7F800000) == 0x7F800000 && (bits & 0x7FFFFF) != 0) bits |= 0x400000;
  float g;
  std::memcpy(&g, &bits, 4);
  return g;
}
float FloatFor(SoftExtended b) { return FloatFor(ToHard(b)); }

float HardToSingle(Hard x) { return Extended::ToSingle(x); }
std::int64_t HardRound(Hard x) { return Extended::RoundHalfEven(x); }
std::int64_t HardTruncate(Hard x) { return Extended::TruncateTowardZero(x); }

const std::vector<TOperation>& Operations() {
  using std::sqrt;
  using std::fabs;
  static const std::vector<TOperation> operations = {
      TOLVESSA_BINARY("a + b", x + y),
      TOLVESSA_BINARY("a - b", x - y),
      TOLVESSA_BINARY("a * b", x * y),
      TOLVESSA_BINARY("a / b", x / y),
      TOLVESSA_BINARY("a + float", x + FloatFor(y)),
      TOLVESSA_BINARY("float + a", FloatFor(y) + x),
      TOLVESSA_BINARY("a - float", x - FloatFor(y)),
      TOLVESSA_BINARY("sqrt(a)", (static_cast<void>(y), sqrt(x))),
      TOLVESSA_BINARY("fabs(a)", (static_cast<void>(y), fabs(x))),
      TOLVESSA_BINARY("-a", (static_cast<void>(y), -x)),
      TOLVESSA_BINARY("a < b", Truth(x < y)),
      TOLVESSA_BINARY("a <= b", Truth(x <= y)),
      TOLVESSA_BINARY("a > b", Truth(x > y)),
      TOLVESSA_BINARY("a >= b", Truth(x >= y)),
      TOLVESSA_BINARY("a == b", Truth(x == y)),
      TOLVESSA_BINARY("a != b", Truth(x != y)),
      {"ToSingle(a)", false,
       [](Hard a, Hard b) { return OnHardware(a, b, [](Hard x, Hard) { return HardToSingle(x); }); },
       [](SoftExtended a, SoftExtended b) {
         return OnSoftware(a, b, [](SoftExtended x, SoftExtended) { return x.ToSingle(); });
       }},
      {"RoundHalfEven(a)", false,
       [](Hard a, Hard b) { return OnHardware(a, b, [](Hard x, Hard) { return HardRound(x); }); },
       [](SoftExtended a, SoftExtended b) {
         return OnSoftware(a, b, [](SoftExtended x, SoftExtended) {
           return static_cast<std::int64_t>(x.RoundHalfEven());
         });
       }},
      {"TruncateTowardZero(a)", false,
       [](Hard a, Hard b) { return OnHardware(a, b, [](Hard x, Hard) { return HardTruncate(x); }); },
       [](SoftExtended a, SoftExtended b) {
         return OnSoftware(a, b, [](SoftExtended x, SoftExtended) {
           return static_cast<std::int64_t>(x.TruncateTowardZero());
         });
       }},
  };
  return operations;
}

#undef TOLVESSA_BINARY

long Scale() {
  const char* text = std::getenv("TOLVESSA_DIFFERENTIAL_SCALE");
  const long scale = text ? std::strtol(text, nullptr, 10) : 1;
  return scale > 0 ? scale : 1;
}

// Runs every operation on `pairs` operand pairs from the family; reports the first
// mismatches with their operands in hex.
class TDifferential {
public:
  using Family = std::function<std::pair<SoftExtended, SoftExtended>(std::mt19937_64&)>;

  void Run(const char* family, long pairs, const Family& next) {
    std::mt19937_64 random(0x5eed0000u + pairs);
    std::feclearexcept(Watched);
    pairs *= Scale();
    for (long n = 0; n < pairs; ++n) {
      const auto [a, b] = next(random);
      Check(family, a, b);
    }
  }

  void Check(const char* family, SoftExtended a, SoftExtended b) {
    for (const TOperation& op : Operations()) {
      if (!op.binary && checkedUnary_ && a.SignExponent() == lastUnary_.SignExponent() &&
          a.Significand() == lastUnary_.Significand())
        continue;
      const TOutcome hardware = op.hardware(ToHard(a), ToHard(b));
      const TOutcome software = op.software(a, b);
      if (hardware == software) continue;
      if (++mismatches_ <= 20)
        ADD_FAILURE() << family << ": " << op.name << " with a = " << Hex(a)
                      << ", b = " << Hex(b) << "\n  hardware " << Describe(hardware)
                      << "\n  software " << Describe(software);
    }
    lastUnary_ = a;
    checkedUnary_ = true;
  }

  ~TDifferential() { EXPECT_EQ(mismatches_, 0); }

private:
  long mismatches_ = 0;
  SoftExtended lastUnary_;
  bool checkedUnary_ = false;
};

// --- Operand families ---------------------------------------------------------------

constexpr std::uint64_t Top = std::uint64_t{1} << 63;

SoftExtended FromFloatBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return SoftExtended(f);
}

// A significand of one of several shapes: random, all ones, one bit, few bits, short.
std::uint64_t Significand(std::mt19937_64& random) {
  const std::uint64_t r = random();
  switch (random() % 6) {
    case 0: return ~std::uint64_t{0} << (r % 4);
    case 1: return std::uint64_t{1} << (r % 64);
    case 2: return (r & random() & random()) | (std::uint64_t{1} << (r % 64));
    case 3: return r >> (r % 64) | 1;
    case 4: return (r | 1) << (random() % 64);
    default: return r | 1;
  }
}

// A finite nonzero value, sign * significand * 2^exponent.
SoftExtended Value(std::mt19937_64& random, int exponent) {
  return SoftExtended::FromParts(random() & 1, Significand(random), exponent - 63);
}

// The exponent of the top bit of any finite nonzero value, subnormals included.
int AnyExponent(std::mt19937_64& random) {
  return static_cast<int>(random() % (16383 + 16445 + 1)) - 16445;
}

int Clamp(int exponent) { return std::max(-16445 + 63, std::min(exponent, 16383)); }

const std::vector<SoftExtended>& Specials() {
  using L = std::numeric_limits<SoftExtended>;
  static const std::vector<SoftExtended> specials = [] {
    std::vector<SoftExtended> base = {
        SoftExtended(0), L::infinity(), L::quiet_NaN(), SoftExtended::FromBits(Top | 0x123456789, 0x7FFF),
        SoftExtended::FromBits(Top | 1, 0x7FFF),  // signaling
        L::min(), L::denorm_min(), L::max(), SoftExtended(1), SoftExtended(2),
        SoftExtended::FromBits(~std::uint64_t{0} >> 1, 0),  // largest subnormal
        SoftExtended(std::numeric_limits<float>::max()),
        SoftExtended::FromParts(false, 0x1FFFFFF, 103),  // float overflow boundary
        SoftExtended::FromParts(false, 0x1FFFFFF * (std::uint64_t{1} << 39) - 1, 64),
        SoftExtended(std::numeric_limits<float>::denorm_min()),
        SoftExtended::FromParts(false, 1, -150),  // half the smallest float
        SoftExtended::FromParts(false, 4294967297ULL, -1),
        SoftExtended::FromParts(false, 4294967295ULL, -1), SoftExtended(2147483648LL),
        SoftExtended(2147483649LL), SoftExtended::FromParts(false, 3, -1)};
    std::vector<SoftExtended> both;
    for (SoftExtended x : base) {
      both.push_back(x);
      both.push_back(-x);
    }
    return both;
  }();
  return specials;
}

TEST(SoftExtended, SpecialValuesWithEachOtherAndWithRandomOnes) {
  TDifferential d;
  std::feclearexcept(Watched);
  for (SoftExtended a : Specials())
    for (SoftExtended b : Specials()) d.Check("specials", a, b);
  d.Run("specials with random", 100000, [](std::mt19937_64& random) {
    const SoftExtended s = Specials()[random() % Specials().size()];
    const SoftExtended x = Value(random, AnyExponent(random));
    return random() & 1 ? std::pair{s, x} : std::pair{x, s};
  });
}

// Floats of every binade, subnormals, infinities and NaNs; also their conversion.
TEST(SoftExtended, FloatsOfEveryBinade) {
  TDifferential d;
  d.Run("floats", 400000, [](std::mt19937_64& random) {
    const auto bits = [&] {
      const std::uint32_t r = static_cast<std::uint32_t>(random());
      return (r & 0x807FFFFF) | (static_cast<std::uint32_t>(random() % 256) << 23);
    };
    return std::pair{FromFloatBits(bits()), FromFloatBits(bits())};
  });
  std::feclearexcept(Watched);
  std::mt19937_64 random(7);
  long mismatches = 0;
  for (long n = 0; n < 1000000 * Scale(); ++n) {
    const auto bits = static_cast<std::uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, 4);
    volatile float vf = f;
    volatile Hard h = vf;
    const unsigned hardFaults = HardFaults();
    ClearSoftFaults();
    const SoftExtended s(f);
    if (Of(FromHard(h), hardFaults) != Of(s, SoftFaults()) && ++mismatches <= 20)
      ADD_FAILURE() << "from float " << std::hex << bits << ": hardware " << Hex(FromHard(h))
                    << ", software " << Hex(s);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(SoftExtended, ConversionsFromDoubleAndIntegers) {
  std::feclearexcept(Watched);
  std::mt19937_64 random(11);
  long mismatches = 0;
  for (long n = 0; n < 300000 * Scale(); ++n) {
    const std::uint64_t bits = random();
    double f;
    std::memcpy(&f, &bits, 8);
    volatile double vf = f;
    volatile Hard h = vf;
    const unsigned hardFaults = HardFaults();
    ClearSoftFaults();
    const SoftExtended s(f);
    if (Of(FromHard(h), hardFaults) != Of(s, SoftFaults()) && ++mismatches <= 20)
      ADD_FAILURE() << "from double " << std::hex << bits;
    const auto i = static_cast<std::int64_t>(random() >> (random() % 64));
    const std::int64_t signedI = random() & 1 ? -i : i;
    volatile std::int64_t vi = signedI;
    if (FromHard(static_cast<Hard>(vi)).Significand() != SoftExtended(signedI).Significand() ||
        FromHard(static_cast<Hard>(vi)).SignExponent() != SoftExtended(signedI).SignExponent())
      if (++mismatches <= 20) ADD_FAILURE() << "from integer " << signedI;
  }
  EXPECT_EQ(mismatches, 0);
}

// Anywhere in the range, and with exponents close together, where sums cancel or carry.
TEST(SoftExtended, ValuesOfTheWholeRange) {
  TDifferential d;
  d.Run("whole range", 300000, [](std::mt19937_64& random) {
    return std::pair{Value(random, AnyExponent(random)), Value(random, AnyExponent(random))};
  });
  d.Run("close exponents", 300000, [](std::mt19937_64& random) {
    const int e = AnyExponent(random);
    return std::pair{Value(random, e), Value(random, Clamp(e + static_cast<int>(random() % 141) - 70))};
  });
}

// b carries exactly half a unit of a's last place, or one unit of its own last place more
// or less: sums land on ties of the 64-bit significand, and on ties of a float.
TEST(SoftExtended, SumsOnTies) {
  TDifferential d;
  d.Run("extended ties", 300000, [](std::mt19937_64& random) {
    const int e = static_cast<int>(random() % 2000) - 1000;
    const SoftExtended a = SoftExtended::FromParts(random() & 1, random() | Top, e - 63);
    const int spread = static_cast<int>(random() % 62);
    std::uint64_t tail = ((random() >> (63 - spread)) << 1) | 1;
    tail += static_cast<std::uint64_t>(static_cast<int>(random() % 3) - 1);
    return std::pair{a, SoftExtended::FromParts(random() & 1, tail, e - 64 - spread)};
  });
  d.Run("values on and beside float ties", 200000, [](std::mt19937_64& random) {
    // 24 bits, then one half, give or take a unit of the 64th bit.
    const std::uint64_t m = ((random() >> 40) | (std::uint64_t{1} << 23)) * 2 + 1;
    const std::uint64_t s = (m << 39) + static_cast<std::uint64_t>(static_cast<int>(random() % 3) - 1);
    const int e = static_cast<int>(random() % 320) - 170;
    return std::pair{SoftExtended::FromParts(random() & 1, s, e - 63), SoftExtended(0)};
  });
  d.Run("float ties", 300000, [](std::mt19937_64& random) {
    const int e = static_cast<int>(random() % 300) - 150;
    const SoftExtended a = SoftExtended::FromParts(random() & 1, (random() >> 40) | (Top >> 40), e - 23);
    const int below = static_cast<int>(random() % 40);
    std::uint64_t tail = (std::uint64_t{1} << below) + static_cast<std::uint64_t>(static_cast<int>(random() % 3) - 1);
    return std::pair{a, SoftExtended::FromParts(random() & 1, tail | (tail == 0), e - 24 - below)};
  });
}

// Differences of two floats, as the formulas form them (px - qx): significands of 24 to 54
// bits, whose products need up to 108; the multiply's shortcut through double holds only
// for significands of 26 bits or fewer. (400.000031 - 35.0000038, 27 bits, squared is one.)
TEST(SoftExtended, ProductsOfDifferencesOfFloats) {
  TDifferential d;
  d.Check("differences of floats", SoftExtended(400.000031f) - SoftExtended(35.0000038f),
          SoftExtended(400.000031f) - SoftExtended(35.0000038f));
  d.Run("differences of floats", 300000, [](std::mt19937_64& random) {
    auto difference = [&] {
      const auto e = static_cast<std::uint32_t>(100 + random() % 60);
      const auto gap = static_cast<std::uint32_t>(random() % 31);
      const auto fraction = [&] { return static_cast<std::uint32_t>(random()); };
      float a, b;
      const std::uint32_t bitsA = (static_cast<std::uint32_t>(random() & 1) << 31) | (e << 23) |
                                  (fraction() & 0x7FFFFF);
      const std::uint32_t bitsB = (static_cast<std::uint32_t>(random() & 1) << 31) |
                                  ((e - gap) << 23) | (fraction() & 0x7FFFFF);
      std::memcpy(&a, &bitsA, 4);
      std::memcpy(&b, &bitsB, 4);
      return SoftExtended(a) - SoftExtended(b);
    };
    const SoftExtended x = difference();
    return std::pair{x, random() & 1 ? x : difference()};
  });
}

// Products and quotients whose results are subnormal, or at the overflow boundary of the
// extended format or of float.
TEST(SoftExtended, ResultsAtTheEdgesOfTheRange) {
  TDifferential d;
  for (int target : {-16445, -16400, -16383, 16383, 127, -126, -149}) {
    d.Run("products at an edge", 60000, [target](std::mt19937_64& random) {
      const int ea = AnyExponent(random) / 2;
      const int eb = Clamp(target - ea + static_cast<int>(random() % 5) - 2);
      return std::pair{Value(random, Clamp(ea)), Value(random, eb)};
    });
    d.Run("quotients at an edge", 60000, [target](std::mt19937_64& random) {
      const int ea = AnyExponent(random) / 2;
      const int eb = Clamp(ea - target + static_cast<int>(random() % 5) - 2);
      return std::pair{Value(random, Clamp(ea)), Value(random, eb)};
    });
  }
  d.Run("sums of tiny values", 100000, [](std::mt19937_64& random) {
    return std::pair{Value(random, -16382 - static_cast<int>(random() % 64)),
                     Value(random, -16382 - static_cast<int>(random() % 64))};
  });
  d.Run("sums of huge values", 100000, [](std::mt19937_64& random) {
    return std::pair{SoftExtended::FromParts(false, ~(random() % 4), 16320),
                     Value(random, 16383 - static_cast<int>(random() % 70))};
  });
}

// a = b * (t + 1/2) to within a few units: quotients just beside a tie. And radicands
// beside the square of a value halfway between two extended values, and exact squares.
TEST(SoftExtended, QuotientsAndRootsNearTies) {
  TDifferential d;
  d.Run("quotients near ties", 300000, [](std::mt19937_64& random) {
    const std::uint64_t bs = random() | Top, t = random() | Top;
    // bs * (t + 1/2), up to 128 bits: its top 64 bits, give or take a few units.
    const Wide product = static_cast<Wide>(bs) * t + (bs >> 1);
    const int drop = 64 - std::countl_zero(static_cast<std::uint64_t>(product >> 64));
    const std::uint64_t as = static_cast<std::uint64_t>(product >> drop) +
                             static_cast<std::uint64_t>(static_cast<int>(random() % 5) - 2);
    const int e = static_cast<int>(random() % 4000) - 2000;
    return std::pair{SoftExtended::FromParts(random() & 1, as | (as == 0), e),
                     SoftExtended::FromParts(random() & 1, bs, e - static_cast<int>(random() % 3))};
  });
  d.Run("roots near ties", 300000, [](std::mt19937_64& random) {
    const std::uint64_t t = random() | Top;
    // (t + 1/2)^2 = t(t + 1) + 1/4: its top 64 bits, give or take a few units.
    const Wide square = static_cast<Wide>(t) * (static_cast<Wide>(t) + 1);
    const int drop = 64 - std::countl_zero(static_cast<std::uint64_t>(square >> 64));
    const std::uint64_t x = static_cast<std::uint64_t>(square >> drop) +
                            static_cast<std::uint64_t>(static_cast<int>(random() % 5) - 2);
    const int e = drop + 2 * (static_cast<int>(random() % 16000) - 8000);
    return std::pair{SoftExtended::FromParts(false, x, e), SoftExtended(1)};
  });
  d.Run("exact squares", 100000, [](std::mt19937_64& random) {
    const std::uint64_t t = random() >> 32;
    const int e = 2 * (static_cast<int>(random() % 16000) - 8000);
    return std::pair{SoftExtended::FromParts(false, t * t | (t == 0), e), SoftExtended(1)};
  });
}

// Values at and beside the integers and halves where rounding and truncation to a 32-bit
// integer turn, and beside the range limits.
TEST(SoftExtended, IntegerConversions) {
  TDifferential d;
  d.Run("halves and wholes", 300000, [](std::mt19937_64& random) {
    // (k + 1/2) or k, give or take one unit of the last of `shift` fraction bits.
    const std::uint64_t k = random() >> (31 + random() % 33);
    const int shift = 1 + static_cast<int>(random() % 30);
    const std::uint64_t s = (((k << 1) | (random() & 1)) << (shift - 1)) +
                            static_cast<std::uint64_t>(static_cast<int>(random() % 3) - 1);
    return std::pair{SoftExtended::FromParts(random() & 1, s | (s == 0), -shift), SoftExtended(0)};
  });
  d.Run("range limits", 100000, [](std::mt19937_64& random) {
    const std::uint64_t limit = (std::uint64_t{1} << 32) + static_cast<std::uint64_t>(static_cast<int>(random() % 5) - 2);
    const std::uint64_t s = (limit << 30) + static_cast<std::uint64_t>(static_cast<int>(random() % 5) - 2);
    return std::pair{SoftExtended::FromParts(random() & 1, s, -31), SoftExtended(0)};
  });
}

}  // namespace
