#include "convert.h"

#include "FloatFault.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void RefuseFloat(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

[[noreturn]] void RefuseInt(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}

// An unsigned integer of any size: 32-bit limbs, least significant first, no zero limb at
// the top. Just what exact decimal conversion needs.
class TBigInt {
public:
  explicit TBigInt(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  bool IsZero() const { return limbs_.empty(); }

  int BitLength() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // this = this * factor + addend
  void MulAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      carry += std::uint64_t{limb} * factor;
      limb = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void MulPow5(long long n) {
    constexpr std::uint32_t pow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625, 1953125,
                                      9765625, 48828125, 244140625, 1220703125};
    for (; n >= 13; n -= 13) MulAdd(pow5[13], 0);
    MulAdd(pow5[n], 0);
  }

  // this = this / divisor; returns the remainder.
  std::uint32_t DivSmall(std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;) {
      rest = rest << 32 | limbs_[i];
      limbs_[i] = static_cast<std::uint32_t>(rest / divisor);
      rest %= divisor;
    }
    Trim();
    return static_cast<std::uint32_t>(rest);
  }

  void ShiftLeft(int bits) {
    if (limbs_.empty() || bits <= 0) return;
    const int whole = bits / 32, part = bits % 32;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = limb << part | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), static_cast<std::size_t>(whole), 0);
  }

  friend int Compare(const TBigInt& a, const TBigInt& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

  // this = this - other, for other <= this.
  void Subtract(const TBigInt& other) {
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::int64_t d = std::int64_t{limbs_[i]} - borrow -
                       (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
      borrow = d < 0;
      limbs_[i] = static_cast<std::uint32_t>(d + (borrow << 32));
    }
    Trim();
  }

  std::string ToDecimal() const {
    if (limbs_.empty()) return "0";
    TBigInt rest = *this;
    std::string digits;
    while (!rest.IsZero()) {
      std::uint32_t chunk = rest.DivSmall(1000000000);
      for (int i = 0; i < 9 && (chunk != 0 || !rest.IsZero()); ++i, chunk /= 10)
        digits += static_cast<char>('0' + chunk % 10);
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

// The extended format: a 64-bit significand, values below 2^16384, the smallest subnormal
// 2^-16445.
constexpr int ExtTopExponent = 16383;
constexpr int ExtLowestBit = -16445;

// Decimals of at most 4933 digits reach the largest extended value; a decimal of 10^-4951
// or less lies below half the smallest subnormal.
constexpr long long DecimalOverflow = 4934, DecimalUnderflow = -4951;

// A rounding boundary of the extended format (a value or a midpoint) has at most 11516
// significant decimal digits, so digits past this many decide nothing but whether the
// rest is zero.
constexpr std::size_t MaxDecimalDigits = 12000;

// The nearest extended value (ties to even) to digits * 10^exponent, where digits holds
// decimal digits with neither leading nor trailing zeros; false when that lies beyond the
// extended range.
bool DecimalToExt(bool negative, std::string digits, long long exponent, Ext& result) {
  const long long decimals = static_cast<long long>(digits.size()) + exponent;
  if (digits.empty() || decimals <= DecimalUnderflow) {
    result = ExtFromParts(negative, 0, 0);
    return true;
  }
  if (decimals >= DecimalOverflow) return false;
  if (digits.size() > MaxDecimalDigits) {
    // The cut-off digits end in a nonzero one: one nonzero digit stands for them all.
    exponent += static_cast<long long>(digits.size() - MaxDecimalDigits) - 1;
    digits.resize(MaxDecimalDigits);
    digits += '1';
  }

  // value = numerator / denominator * 2^exponent
  TBigInt numerator, denominator(1);
  for (std::size_t at = 0; at < digits.size(); at += 9) {
    const std::size_t count = std::min<std::size_t>(9, digits.size() - at);
    std::uint32_t chunk = 0, scale = 1;
    for (std::size_t i = at; i < at + count; ++i, scale *= 10) chunk = chunk * 10 + (digits[i] - '0');
    numerator.MulAdd(scale, chunk);
  }
  if (exponent >= 0) {
    numerator.MulPow5(exponent);
  } else {
    denominator.MulPow5(-exponent);
  }

  // Scale the pair so that 1 <= numerator / denominator < 2; value = that * 2^top.
  const int shift = numerator.BitLength() - denominator.BitLength();
  if (shift > 0) {
    denominator.ShiftLeft(shift);
  } else {
    numerator.ShiftLeft(-shift);
  }
  int top = static_cast<int>(exponent) + shift;
  if (Compare(numerator, denominator) < 0) {
    numerator.ShiftLeft(1);
    --top;
  }

  // The binary digits of the quotient, one by one, as in long division.
  auto nextBit = [&] {
    const bool bit = Compare(numerator, denominator) >= 0;
    if (bit) numerator.Subtract(denominator);
    numerator.ShiftLeft(1);
    return bit;
  };
  // 64 bits, fewer where the value is subnormal; none below half the smallest subnormal.
  const int kept = std::min(64, top - ExtLowestBit + 1);
  if (kept < 0) {
    result = ExtFromParts(negative, 0, 0);
    return true;
  }
  std::uint64_t significand = 0;
  for (int i = 0; i < kept; ++i) significand = significand << 1 | std::uint64_t{nextBit()};
  int lowestBit = top - kept + 1;
  const bool half = nextBit();
  const bool rest = !numerator.IsZero();
  if (half && (rest || (significand & 1) != 0)) {
    if (significand == UINT64_MAX) {
      significand = std::uint64_t{1} << 63;
      ++lowestBit;
    } else {
      ++significand;
    }
  }
  if (kept == 64 && lowestBit + 63 > ExtTopExponent) return false;
  result = ExtFromParts(negative, significand, lowestBit);
  return true;
}

} // namespace

Ext StrToFloat(const std::string& text, char decimalSeparator) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  std::string digits;
  long long fractionDigits = 0;
  bool separator = false, anyDigit = false;
  for (; i < n; ++i) {
    if (IsDigit(text[i])) {
      anyDigit = true;
      if (separator) ++fractionDigits;
      if (text[i] != '0' || !digits.empty()) digits += text[i];  // no leading zeros
    } else if (text[i] == decimalSeparator && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (!anyDigit && !separator) RefuseFloat(text);

  // Beyond this bound no digit string of this text can bring the value back into range,
  // so clamping changes nothing but keeps the accumulator from overflowing.
  const long long bound = 10000 + static_cast<long long>(n);
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    for (; i < n && IsDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), bound);
    if (negativeExponent) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) RefuseFloat(text);

  exponent -= fractionDigits;
  const std::size_t last = digits.find_last_not_of('0');
  exponent += static_cast<long long>(digits.size() - (last + 1));  // npos + 1 == 0: all of it
  digits.resize(last + 1);
  Ext value;
  if (!DecimalToExt(negative, std::move(digits), exponent, value)) RefuseFloat(text);
  return value;
}

float StoreAsSingle(Ext value) {
  // FLT_MAX plus half an ulp: from here on the nearest float (ties to even) is infinity.
  static const Ext overflowBoundary = ExtFromParts(false, 0x1ffffff, 103);
  static const Ext negativeBoundary = ExtFromParts(true, 0x1ffffff, 103);
  if (value >= overflowBoundary || value <= negativeBoundary) throw EFloatFault(OverflowMessage);
  return ToSingle(value);
}

std::int32_t StrToInt(const std::string& text) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  int base = 10;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == n) RefuseInt(text);

  // Magnitude saturates just past the largest one allowed, so long strings cannot wrap.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < n; ++i) {
    const int d = HexValue(text[i]);
    if (d < 0 || d >= base) RefuseInt(text);
    magnitude = std::min(magnitude * base + d, limit + 1);
  }
  if (magnitude > (negative ? limit : limit - 1)) RefuseInt(text);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string FloatToStr(double value, char decimalSeparator) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // value = +-significand * 2^binaryExponent exactly; its decimal digits, also exactly.
  const bool negative = value < 0;
  int binaryExponent = 0;
  const double fraction = std::frexp(std::fabs(value), &binaryExponent);
  TBigInt whole(static_cast<std::uint64_t>(std::ldexp(fraction, 53)));
  binaryExponent -= 53;
  int lastDigitExponent = 0;
  if (binaryExponent >= 0) {
    whole.ShiftLeft(binaryExponent);
  } else {
    whole.MulPow5(-binaryExponent);
    lastDigitExponent = binaryExponent;
  }
  std::string digits = whole.ToDecimal();
  int exponent = static_cast<int>(digits.size()) - 1 + lastDigitExponent;

  // Rounded to 15 significant digits, ties to even.
  constexpr std::size_t kept = 15;
  if (digits.size() > kept) {
    const char next = digits[kept];
    const bool beyond = digits.find_first_not_of('0', kept + 1) != std::string::npos;
    const bool up = next > '5' || (next == '5' && (beyond || (digits[kept - 1] - '0') % 2 != 0));
    digits.resize(kept);
    if (up) {
      std::size_t at = kept;
      while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
      if (at == 0) {
        digits = "1";
        ++exponent;
      } else {
        ++digits[at - 1];
      }
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1); // the first digit is never 0

  std::string out = negative ? "-" : "";
  if (exponent < -5 || exponent > 14) {
    out += digits[0];
    if (digits.size() > 1) out += decimalSeparator + digits.substr(1);
    out += 'E' + std::to_string(exponent);
  } else if (exponent < 0) {
    out += '0';
    out += decimalSeparator + std::string(-exponent - 1, '0') + digits;
  } else if (digits.size() > static_cast<std::size_t>(exponent) + 1) {
    out += digits.substr(0, exponent + 1) + decimalSeparator + digits.substr(exponent + 1);
  } else {
    out += digits + std::string(exponent + 1 - digits.size(), '0');
  }
  return out;
}

std::string IntToStr(std::int32_t value) { return std::to_string(value); }

std::string ReduxCellText(float redux, char decimalSeparator) {
  return FloatToStr(static_cast<double>(redux), decimalSeparator).substr(0, 6);
}

float ReduxOfText(const std::string& text, char decimalSeparator) {
  return StoreAsSingle(StrToFloat(text, decimalSeparator));
}
