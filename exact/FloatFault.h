// Floating-point faults of the world. Overflow, division by zero and invalid operations
// must never leave a silent infinity or NaN behind: the sticky flags (the hardware's and
// those of the software extended type) are cleared when a step starts and checked when it
// ends, and a raised flag becomes an EFloatFault.
#pragma once

#include <stdexcept>

inline constexpr const char* OverflowMessage = "Floating point overflow";
inline constexpr const char* ZeroDivideMessage = "Floating point division by zero";
inline constexpr const char* InvalidOpMessage = "Invalid floating point operation";

class EFloatFault : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

void ClearFloatFaults();
// Throws EFloatFault when overflow, division by zero or an invalid operation happened
// since the last clear. An overflow usually leads to invalid operations later in the same
// step, so the message names the fault most likely to have come first.
void RaiseFloatFaults();
