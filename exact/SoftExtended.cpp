#include "SoftExtended.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

thread_local unsigned faults = 0;

void Raise(unsigned fault) { faults |= fault; }

constexpr int Bias = SoftExtended::Bias;
constexpr int MaxBiased = 0x7FFF;
constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t Half = IntegerBit;  // of the fraction word below the significand

// The x87's "real indefinite": the NaN an invalid operation gives.
constexpr SoftExtended DefaultNaN = SoftExtended::FromBits(IntegerBit | QuietBit, 0xFFFF);

using U128 = TWords;

#if TOLVESSA_INT128
using Wide = unsigned __int128;
Wide Join(U128 u) { return (static_cast<Wide>(u.hi) << 64) | u.lo; }

// (hi:lo) / d with hi < d: the quotient fits one word.
std::uint64_t Divide(U128 n, std::uint64_t d, std::uint64_t& remainder) {
  const Wide w = Join(n);
  const auto q = static_cast<std::uint64_t>(w / d);
  remainder = static_cast<std::uint64_t>(w - static_cast<Wide>(q) * d);
  return q;
}
#else
// (hi:lo) / d with hi < d, by two steps of 64-by-32-bit long division on the normalised
// divisor (Knuth's algorithm D for two digits).
std::uint64_t Divide(U128 n, std::uint64_t d, std::uint64_t& remainder) {
  const int s = std::countl_zero(d);
  d <<= s;
  std::uint64_t hi = s == 0 ? n.hi : (n.hi << s) | (n.lo >> (64 - s));
  const std::uint64_t lo = n.lo << s;
  const std::uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
  const std::uint64_t l1 = lo >> 32, l0 = lo & 0xFFFFFFFF;

  std::uint64_t q1 = hi / d1, r = hi - q1 * d1;
  while (q1 >> 32 != 0 || q1 * d0 > ((r << 32) | l1)) {
    --q1;
    r += d1;
    if (r >> 32 != 0) break;
  }
  const std::uint64_t mid = (hi << 32) + l1 - q1 * d;

  std::uint64_t q0 = mid / d1;
  r = mid - q0 * d1;
  while (q0 >> 32 != 0 || q0 * d0 > ((r << 32) | l0)) {
    --q0;
    r += d1;
    if (r >> 32 != 0) break;
  }
  remainder = ((mid << 32) + l0 - q0 * d) >> s;
  return (q1 << 32) | q0;
}
#endif

bool Less(U128 a, U128 b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }
U128 Add(U128 a, U128 b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}
U128 Sub(U128 a, U128 b) { return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo}; }

// a >> n, every bit shifted out ORed into the lowest bit.
U128 ShiftRightSticky(U128 a, int n) {
  if (n == 0) return a;
  if (n < 64) {
    const std::uint64_t lost = a.lo << (64 - n);
    return {a.hi >> n, (a.hi << (64 - n)) | (a.lo >> n) | (lost != 0 ? 1 : 0)};
  }
  if (n < 128) {
    const std::uint64_t lost = (n == 64 ? 0 : a.hi << (128 - n)) | a.lo;
    return {0, (n == 64 ? a.hi : a.hi >> (n - 64)) | (lost != 0 ? 1 : 0)};
  }
  return {0, (a.hi | a.lo) != 0 ? 1u : 0u};
}

U128 ShiftLeft(U128 a, int n) {
  if (n == 0) return a;
  if (n < 64) return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
  return {a.lo << (n - 64), 0};
}

int LeadingZeros(U128 a) {
  return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo);
}

// A finite nonzero value as significand × 2^(exponent - 63), the significand normalised.
struct TUnpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

std::uint16_t SignBit(bool negative) { return negative ? 0x8000 : 0; }
int Biased(SoftExtended x) { return x.SignExponent() & 0x7FFF; }
bool Negative(SoftExtended x) { return (x.SignExponent() & 0x8000) != 0; }
bool IsZero(SoftExtended x) { return Biased(x) == 0 && x.Significand() == 0; }
bool IsSpecial(SoftExtended x) { return Biased(x) == MaxBiased; }  // infinity or NaN
bool IsSignaling(SoftExtended x) { return x.IsNaN() && (x.Significand() & QuietBit) == 0; }

TUnpacked Unpack(SoftExtended x) {
  const int biased = Biased(x);
  std::uint64_t significand = x.Significand();
  if (biased != 0) return {Negative(x), biased - Bias, significand};
  const int shift = std::countl_zero(significand);
  return {Negative(x), 1 - Bias - shift, significand << shift};
}

SoftExtended Infinity(bool negative) {
  return SoftExtended::FromBits(IntegerBit, static_cast<std::uint16_t>(SignBit(negative) | MaxBiased));
}
SoftExtended Zero(bool negative) { return SoftExtended::FromBits(0, SignBit(negative)); }

// Rounds (hi + lo / 2^64) × 2^(exponent - 63), hi normalised, to nearest with ties to
// even, into the format: subnormal when it is that small, infinity (an overflow) when it
// is too large. A nonzero bit anywhere in lo beyond its top one only breaks a tie.
SoftExtended RoundAndPack(bool negative, int exponent, U128 value) {
  int biased = exponent + Bias;
  if (biased < 1) {
    value = ShiftRightSticky(value, 1 - biased);
    biased = 0;
  }
  std::uint64_t significand = value.hi;
  if (value.lo > Half || (value.lo == Half && (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {
      significand = IntegerBit;
      ++biased;
    }
  }
  // A subnormal that rounded up into the normal range.
  if (biased == 0 && (significand & IntegerBit) != 0) biased = 1;
  if (biased >= MaxBiased) {
    Raise(SoftOverflow);
    return Infinity(negative);
  }
  return SoftExtended::FromBits(significand, static_cast<std::uint16_t>(SignBit(negative) | biased));
}

// The NaN an operation with a NaN operand gives, as the x87 chooses it: a quiet one over a
// signaling one, else the larger significand, else the positive one. A signaling NaN
// operand is an invalid operation.
SoftExtended PropagateNaN(SoftExtended a, SoftExtended b) {
  const bool aNaN = a.IsNaN(), bNaN = b.IsNaN();
  const bool aSignaling = IsSignaling(a), bSignaling = IsSignaling(b);
  if (aSignaling || bSignaling) Raise(SoftInvalid);
  const SoftExtended qa = SoftExtended::FromBits(a.Significand() | QuietBit, a.SignExponent());
  const SoftExtended qb = SoftExtended::FromBits(b.Significand() | QuietBit, b.SignExponent());
  if (!bNaN) return qa;
  if (!aNaN) return qb;
  if (aSignaling != bSignaling) return aSignaling ? qb : qa;
  if (qa.Significand() != qb.Significand()) return qa.Significand() > qb.Significand() ? qa : qb;
  return qa.SignExponent() < qb.SignExponent() ? qa : qb;
}

SoftExtended GeneralSum(SoftExtended a, SoftExtended b, bool negateB) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  if (negateB) b = -b;
  if (IsSpecial(a) || IsSpecial(b)) {
    if (IsSpecial(a) && IsSpecial(b) && Negative(a) != Negative(b)) {
      Raise(SoftInvalid);
      return DefaultNaN;
    }
    return IsSpecial(a) ? a : b;
  }
  if (IsZero(a) || IsZero(b)) {
    if (!IsZero(a)) return a;
    if (!IsZero(b)) return b;
    return Zero(Negative(a) && Negative(b));
  }
  TUnpacked x = Unpack(a), y = Unpack(b);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand))
    std::swap(x, y);
  const U128 larger{x.significand, 0};
  const U128 smaller = ShiftRightSticky({y.significand, 0}, x.exponent - y.exponent);
  if (x.negative == y.negative) {
    U128 total = Add(larger, smaller);
    int exponent = x.exponent;
    if (total.hi < larger.hi) {  // carried out of the top bit
      total = ShiftRightSticky(total, 1);
      total.hi |= IntegerBit;
      ++exponent;
    }
    return RoundAndPack(x.negative, exponent, total);
  }
  const U128 difference = Sub(larger, smaller);
  if (difference.hi == 0 && difference.lo == 0) return Zero(false);
  const int shift = LeadingZeros(difference);
  return RoundAndPack(x.negative, x.exponent - shift, ShiftLeft(difference, shift));
}

// The fraction word that stands for remainder / divisor, for rounding: its top bit says
// whether the fraction reaches one half, any other bit that it is not exactly that.
std::uint64_t FractionWord(std::uint64_t remainder, std::uint64_t divisor) {
  if (remainder == 0) return 0;
  const std::uint64_t rest = divisor - remainder;
  if (remainder > rest) return Half | 1;
  if (remainder == rest) return Half;
  return 1;
}

// Float and double to extended: exact; a signaling NaN is quieted, an invalid operation.
SoftExtended FromBinary(bool negative, int biased, std::uint64_t fraction, int fractionBits,
                        int maxBiased, int bias) {
  if (biased == maxBiased) {
    std::uint64_t significand = IntegerBit | (fraction << (63 - fractionBits));
    if (fraction != 0 && (significand & QuietBit) == 0) {
      Raise(SoftInvalid);
      significand |= QuietBit;
    }
    return SoftExtended::FromBits(significand, static_cast<std::uint16_t>(SignBit(negative) | MaxBiased));
  }
  if (biased == 0) return SoftExtended::FromParts(negative, fraction, 1 - bias - fractionBits);
  return SoftExtended::FromParts(negative, fraction | (std::uint64_t{1} << fractionBits),
                                 biased - bias - fractionBits);
}

}  // namespace

unsigned SoftFaults() { return faults; }
void ClearSoftFaults() { faults = 0; }

SoftExtended SoftExtended::FromFloatSlow(std::uint32_t bits) {
  return FromBinary((bits >> 31) != 0, static_cast<int>((bits >> 23) & 0xFF), bits & 0x7FFFFF,
                     23, 0xFF, 127);
}

SoftExtended::SoftExtended(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const auto biased = static_cast<unsigned>((bits >> 52) & 0x7FF);
  if ((biased != 0 && biased != 0x7FF) || (bits << 1) == 0) {
    *this = FromDouble(value);
    return;
  }
  *this = FromBinary((bits >> 63) != 0, static_cast<int>((bits >> 52) & 0x7FF),
                     bits & ((std::uint64_t{1} << 52) - 1), 52, 0x7FF, 1023);
}

// Sums of normal values whose exponents lie less than 64 apart: the smaller operand's
// significand is aligned into two words with no bit lost, so the sum is exact before
// its one rounding. Written without branches on the data where it can be, as the signs,
// carries and roundings of a run are too mixed for a branch predictor.
SoftExtended SoftExtended::SumExact(SoftExtended a, SoftExtended b, bool negateB) {
  const std::uint16_t seA = a.SignExponent(), seB = b.SignExponent();
  const unsigned ex = seA & 0x7FFFu, ey = seB & 0x7FFFu;
  if (ex - 1 >= 0x7FFE || ey - 1 >= 0x7FFE) return GeneralSum(a, b, negateB);
  const unsigned sx = seA & 0x8000u;
  const unsigned sy = (seB & 0x8000u) ^ (negateB ? 0x8000u : 0);
  const std::uint64_t mx = a.Significand(), my = b.Significand();
  const bool swap = ex < ey || (ex == ey && mx < my);
  const unsigned eBig = swap ? ey : ex, d = swap ? ey - ex : ex - ey;
  if (d >= 64) return GeneralSum(a, b, negateB);
  const std::uint64_t mBig = swap ? my : mx, mSmall = swap ? mx : my;
  const unsigned sign = swap ? sy : sx;
  const bool subtract = sx != sy;
  // The smaller significand, shifted right by d, as hi:lo; then negated for a difference.
  const std::uint64_t smallHi = mSmall >> d, smallLo = (mSmall << 1) << (63 - d);
  const std::uint64_t mask = subtract ? ~std::uint64_t{0} : 0;
  const std::uint64_t addLo = smallLo ^ mask, addHi = smallHi ^ mask;
  // mBig:0 + addHi:addLo + (subtract ? 1 : 0), with the carry out of the top word.
  std::uint64_t lo = addLo + (mask & 1);
  const std::uint64_t carryLo = lo < addLo || (mask & 1 && addLo == ~std::uint64_t{0}) ? 1 : 0;
  std::uint64_t hi = mBig + addHi;
  const bool carry1 = hi < mBig;
  hi += carryLo;
  const bool carry = (carry1 || (carryLo != 0 && hi == 0)) && !subtract;
  int exponent = static_cast<int>(eBig);
  if (carry) {
    lo = (lo >> 1) | (lo & 1) | (hi << 63);
    hi = (hi >> 1) | Top;
    ++exponent;
  } else if (subtract) {
    if (hi == 0) return GeneralSum(a, b, negateB);
    const int shift = std::countl_zero(hi);
    hi = (hi << shift) | ((lo >> 1) >> (63 - shift));
    lo <<= shift;
    exponent -= shift;
  }
  hi += (lo > Top || (lo == Top && (hi & 1) != 0)) ? 1 : 0;
  if (hi == 0) {
    hi = Top;
    ++exponent;
  }
  if (exponent < 1 || exponent >= 0x7FFF) return GeneralSum(a, b, negateB);
  return FromBits(hi, static_cast<std::uint16_t>(sign | static_cast<unsigned>(exponent)));
}

SoftExtended SoftExtended::ProductExact(SoftExtended a, SoftExtended b) {
  const std::uint16_t seA = a.SignExponent(), seB = b.SignExponent();
  const unsigned ea = seA & 0x7FFFu, eb = seB & 0x7FFFu;
  if (ea - 1 < 0x7FFE && eb - 1 < 0x7FFE) {  // normal operands, a normal product
    U128 product = MultiplyWords(a.Significand(), b.Significand());
    int exponent = static_cast<int>(ea + eb) - Bias + 1;
    if ((product.hi & IntegerBit) == 0) {
      product = ShiftLeft(product, 1);
      --exponent;
    }
    if (product.lo > Half || (product.lo == Half && (product.hi & 1) != 0)) {
      if (++product.hi == 0) {
        product.hi = IntegerBit;
        ++exponent;
      }
    }
    if (exponent >= 1 && exponent < MaxBiased)
      return FromBits(product.hi, static_cast<std::uint16_t>(((seA ^ seB) & 0x8000) |
                                                             static_cast<unsigned>(exponent)));
  }
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const bool negative = Negative(a) != Negative(b);
  if (IsSpecial(a) || IsSpecial(b)) {
    if (IsZero(a) || IsZero(b)) {
      Raise(SoftInvalid);
      return DefaultNaN;
    }
    return Infinity(negative);
  }
  if (IsZero(a) || IsZero(b)) return Zero(negative);
  const TUnpacked x = Unpack(a), y = Unpack(b);
  U128 product = MultiplyWords(x.significand, y.significand);
  int exponent = x.exponent + y.exponent + 1;
  if ((product.hi & IntegerBit) == 0) {
    product = ShiftLeft(product, 1);
    --exponent;
  }
  return RoundAndPack(negative, exponent, product);
}

SoftExtended SoftExtended::QuotientSlow(SoftExtended a, SoftExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const bool negative = Negative(a) != Negative(b);
  if (IsSpecial(a)) {
    if (IsSpecial(b)) {
      Raise(SoftInvalid);
      return DefaultNaN;
    }
    return Infinity(negative);
  }
  if (IsSpecial(b)) return Zero(negative);
  if (IsZero(b)) {
    if (IsZero(a)) {
      Raise(SoftInvalid);
      return DefaultNaN;
    }
    Raise(SoftZeroDivide);
    return Infinity(negative);
  }
  if (IsZero(a)) return Zero(negative);
  const TUnpacked x = Unpack(a), y = Unpack(b);
  // The quotient of the significands, scaled into [2^63, 2^64).
  int exponent = x.exponent - y.exponent;
  U128 numerator{x.significand >> 1, x.significand << 63};
  if (x.significand < y.significand) {
    numerator = {x.significand, 0};
    --exponent;
  }
  std::uint64_t remainder;
  const std::uint64_t quotient = Divide(numerator, y.significand, remainder);
  return RoundAndPack(negative, exponent, {quotient, FractionWord(remainder, y.significand)});
}

SoftExtended sqrt(SoftExtended a) {
  if (a.IsNaN()) return PropagateNaN(a, a);
  if (IsZero(a)) return a;
  if (Negative(a)) {
    Raise(SoftInvalid);
    return DefaultNaN;
  }
  if (IsSpecial(a)) return a;
  const TUnpacked x = Unpack(a);
  // value = radicand × 2^(exponent - 63 - shift), with an even power of two and the
  // radicand in [2^126, 2^128), so that its root fills one word.
  const int shift = (x.exponent & 1) == 0 ? 63 : 64;
  const U128 radicand = ShiftLeft({0, x.significand}, shift);
  // A root good to about 52 bits from double, then Newton's step, which lands on or just
  // above the integer root, then the last correction.
  const double estimate =
      std::sqrt(static_cast<double>(radicand.hi) * 0x1p64 + static_cast<double>(radicand.lo));
  // The estimate lies in [2^63, 2^64]: converted as its excess over 2^63, which is exact
  // and in the signed range, since a compiler may convert a double to an unsigned word
  // without a branch, through a signed conversion that raises invalid beyond 2^63.
  std::uint64_t root = estimate >= 0x1p64
                           ? ~std::uint64_t{0}
                           : IntegerBit | static_cast<std::uint64_t>(
                                              static_cast<std::int64_t>(estimate - 0x1p63));
  {
    // radicand / root may reach 2^64 when the root is that close to it.
    std::uint64_t remainder;
    const std::uint64_t qHigh = radicand.hi / root;
    const std::uint64_t qLow = Divide({radicand.hi % root, radicand.lo}, root, remainder);
    const U128 total = Add({0, root}, {qHigh, qLow});
    root = (total.hi >> 1) != 0 ? ~std::uint64_t{0} : (total.hi << 63) | (total.lo >> 1);
  }
  // Now root is at most a few above the integer root.
  U128 square = MultiplyWords(root, root);
  while (Less(radicand, square)) {
    --root;
    square = MultiplyWords(root, root);
  }
  for (;;) {
    if (root == ~std::uint64_t{0}) break;
    const U128 next = MultiplyWords(root + 1, root + 1);
    if (Less(radicand, next)) break;
    ++root;
    square = next;
  }
  // No root of an integer lies exactly halfway between two integers.
  const U128 remainder = Sub(radicand, square);
  const bool above = remainder.hi != 0 || remainder.lo > root;
  const std::uint64_t fraction = remainder.hi == 0 && remainder.lo == 0 ? 0 : (above ? Half | 1 : 1);
  const int exponent = 63 + (x.exponent - 63 - shift) / 2;
  return RoundAndPack(false, exponent, {root, fraction});
}

// The hardware's equality test of a NaN is quiet unless the NaN is a signaling one; its
// ordered comparisons of any NaN are invalid operations.
int SoftExtended::CompareSlow(SoftExtended a, SoftExtended b, bool signaling) {
  if (a.IsNaN() || b.IsNaN()) {
    if (signaling || IsSignaling(a) || IsSignaling(b)) Raise(SoftInvalid);
    return Unordered;
  }
  if (IsZero(a) && IsZero(b)) return Equal;
  const bool aNegative = Negative(a);
  if (aNegative != Negative(b)) return aNegative ? Less : Greater;
  // Same sign: the magnitudes order as (biased exponent, significand) do.
  const int ea = Biased(a), eb = Biased(b);
  const std::uint64_t ma = a.Significand(), mb = b.Significand();
  if (ea == eb && ma == mb) return Equal;
  const bool smaller = ea < eb || (ea == eb && ma < mb);
  return smaller != aNegative ? Less : Greater;
}

float SoftExtended::ToSingleSlow() const {
  const bool negative = Negative(*this);
  const std::uint32_t sign = negative ? 0x80000000u : 0;
  std::uint32_t bits;
  if (IsNaN()) {
    if (IsSignaling(*this)) Raise(SoftInvalid);
    bits = sign | 0x7FC00000u | static_cast<std::uint32_t>((Significand() >> 40) & 0x7FFFFF);
  } else if (IsSpecial(*this)) {
    bits = sign | 0x7F800000u;
  } else if (IsZero(*this)) {
    bits = sign;
  } else {
    const TUnpacked x = Unpack(*this);
    // The float's significand, 24 bits, lands in the top of a word; below it the rest.
    int biased = x.exponent + 127;
    int drop = 40;  // bits of the extended significand below a float's
    if (biased < 1) {
      drop += 1 - biased;
      biased = 0;
    }
    const U128 split = ShiftRightSticky({x.significand, 0}, drop);
    std::uint64_t kept = split.hi;
    const std::uint64_t rest = split.lo;
    if (rest > Half || (rest == Half && (kept & 1) != 0)) ++kept;
    if (kept == (std::uint64_t{1} << 24)) {  // carried into a new binade
      kept >>= 1;
      ++biased;
    }
    if (biased == 0 && (kept >> 23) != 0) biased = 1;
    if (biased >= 0xFF) {
      Raise(SoftOverflow);
      bits = sign | 0x7F800000u;
    } else {
      bits = sign | (static_cast<std::uint32_t>(biased) << 23) |
             static_cast<std::uint32_t>(kept & 0x7FFFFF);
    }
  }
  float result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

namespace {

// The integer nearest to a finite x (ties to even) or x toward zero, with |x| < 2^63.
std::int64_t ToInteger(SoftExtended value, bool nearest) {
  if (IsZero(value)) return 0;
  const TUnpacked x = Unpack(value);
  return WholeOfParts(x.negative, x.significand, x.exponent, nearest);
}

}  // namespace

// The hardware's range checks, (-2^31 - 1/2, 2^31 - 1/2) and (-2^31 - 1, 2^31), are
// ordered comparisons: a NaN makes them an invalid operation.
std::int32_t SoftExtended::ToInt32Slow(bool nearest) const {
  const SoftExtended lower = nearest ? FromParts(true, 4294967297ULL, -1) : FromParts(true, 2147483649ULL, 0);
  const SoftExtended upper = nearest ? FromParts(false, 4294967295ULL, -1) : FromParts(false, 2147483648ULL, 0);
  if (!(*this > lower && *this < upper)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(ToInteger(*this, nearest));
}
