#include "convert.h"

#include "FloatFault.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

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

// strtold follows LC_NUMERIC, which the GUI sets from the user's environment.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

} // namespace

long double StrToFloat(const std::string& text, char decimalSeparator) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  std::string normal;
  if (i < n && (text[i] == '+' || text[i] == '-')) normal += text[i++];

  std::string digits;
  long long fractionDigits = 0;
  bool separator = false;
  for (; i < n; ++i) {
    if (IsDigit(text[i])) {
      digits += text[i];
      if (separator) ++fractionDigits;
    } else if (text[i] == decimalSeparator && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (digits.empty() && !separator) RefuseFloat(text);

  // Beyond this bound no digit string of this text can bring the value back into range,
  // so clamping changes nothing but keeps the accumulator from overflowing.
  const long long bound = 10000 + static_cast<long long>(n);
  long long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < n && IsDigit(text[i]); ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), bound);
    if (negative) exponent = -exponent;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) RefuseFloat(text);

  normal += digits.empty() ? "0" : digits;
  normal += 'e' + std::to_string(exponent - fractionDigits);
  const long double value = strtold_l(normal.c_str(), nullptr, CLocale());
  if (std::isinf(value)) RefuseFloat(text);
  return value;
}

float StoreAsSingle(long double value) {
  // FLT_MAX plus half an ulp: from here on the nearest float (ties to even) is infinity.
  constexpr long double overflowBoundary = 0x1.ffffffp127L;
  if (std::fabs(value) >= overflowBoundary) throw EFloatFault(OverflowMessage);
  return static_cast<float>(value);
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

std::string FloatToStr(long double value, char decimalSeparator) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // Correctly rounded to 15 significant digits: "-d.ddddddddddddddde+XX".
  char buf[64];
#if defined(__cpp_lib_to_chars)
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14).ptr;
#else
  // No floating-point to_chars in this library (Emscripten's): its printf is exact too, and
  // the web page's C locale writes a point.
  const auto end = buf + std::snprintf(buf, sizeof buf, "%.14Le", value);
#endif
  const std::string sci(buf, end);
  const bool negative = sci[0] == '-';
  const std::size_t ePos = sci.find('e');
  std::string digits = sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0));
  digits.erase(1, 1); // the '.' after the first digit
  const int exponent = std::stoi(sci.substr(ePos + 1));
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
  return FloatToStr(static_cast<long double>(redux), decimalSeparator).substr(0, 6);
}
