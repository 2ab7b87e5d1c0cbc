// Conversions between numbers and the text of the settings table's cells. The rules are
// our own and fixed, so a table reads and writes the same way whatever the C library or
// the user's locale would do; only the decimal separator follows the user's choice.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "Arithmetic.h"

// Cell text that is not a number of the expected kind.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Leading spaces, optional sign, digits with at most one separator (at least one digit or
// the separator), optional exponent "e"/"E" with optional sign and digits (none meaning 0),
// trailing spaces. Correctly rounded to extended precision (ties to even, subnormals kept)
// by our own exact arithmetic, the same on every platform; throws EConvertError beyond
// the extended range.
Ext StrToFloat(const std::string& text, char decimalSeparator);

// Nearest float (ties to even); throws EFloatFault(OverflowMessage) when that is infinite.
// Values too small become 0 or a subnormal without complaint.
float StoreAsSingle(Ext value);

// Leading spaces, optional sign, then decimal digits or hexadecimal digits behind "$", "x",
// "X", "0x" or "0X"; nothing after. The signed value must fit 32 bits, for hex too.
std::int32_t StrToInt(const std::string& text);

// 15 significant digits, trailing zeros dropped. Plain notation when the decimal exponent
// is -5..14, otherwise "1.5E20" / "1E-7" (exponent sign only when negative, no padding).
// Exact digits, ties to even, the same on every platform. A float widens to it exactly.
std::string FloatToStr(double value, char decimalSeparator);

std::string IntToStr(std::int32_t value);

// A Redux text as the settings table reads it: StrToFloat, then StoreAsSingle. Compiled
// here once, so builds of the model on either extended type read it alike.
float ReduxOfText(const std::string& text, char decimalSeparator);

// What a Redux cell shows: FloatToStr of the float, cut (not rounded) to 6 characters.
std::string ReduxCellText(float redux, char decimalSeparator);
