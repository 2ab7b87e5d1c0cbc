// What a formula gives on the x87 and on the software type: the bits of its result (a
// float's, or an integer or truth value) and the faults it raised, in the hardware's flags,
// so that the two and a fast form can be compared.
#pragma once

#include <bit>
#include <cfenv>
#include <cstdint>
#include <type_traits>

#include "SoftExtended.h"

inline constexpr int Watched = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

struct TResult {
  std::uint32_t bits;
  int faults;
  bool operator==(const TResult&) const = default;
};

template <typename R>
std::uint32_t BitsOfResult(R result) {
  if constexpr (std::is_same_v<R, float>)
    return std::bit_cast<std::uint32_t>(result);
  else
    return static_cast<std::uint32_t>(result);
}

// Two results agree when their bits and faults do; not-a-number floats agree as such (which
// of two such operands the result carries differs between the units, and no world holds
// one: the step that made it has already faulted).
inline bool Same(const TResult& a, const TResult& b, bool floats = true) {
  auto nan = [&](std::uint32_t bits) { return floats && (bits & 0x7FFFFFFFu) > 0x7F800000u; };
  if (nan(a.bits) || nan(b.bits)) return nan(a.bits) && nan(b.bits) && a.faults == b.faults;
  return a == b;
}

// f run with the hardware's flags watched.
template <typename F>
TResult OnHardware(F f) {
  std::feclearexcept(Watched);
  // A volatile result keeps the formula ahead of the flags' test.
  volatile std::uint32_t bits = BitsOfResult(f());
  return {bits, std::fetestexcept(Watched)};
}

// f run with the software type's flags watched, told as the hardware's.
template <typename F>
TResult OnSoftware(F f) {
  ClearSoftFaults();
  const std::uint32_t bits = BitsOfResult(f());
  const unsigned soft = SoftFaults();
  return {bits, ((soft & SoftOverflow) ? FE_OVERFLOW : 0) |
                    ((soft & SoftZeroDivide) ? FE_DIVBYZERO : 0) |
                    ((soft & SoftInvalid) ? FE_INVALID : 0)};
}

// f run with the faults watched as the world reads them: the software type's flags, and the
// hardware's where the world reads those. In the build that runs as a platform without them
// (TOLVESSA_SOFT_PORTABLE), a fast form that took a value whose fault only the hardware saw
// shows no fault here.
template <typename F>
TResult AsTheWorldSees(F f) {
  std::feclearexcept(Watched);
  const TResult soft = OnSoftware(f);
  return {soft.bits, soft.faults | (TOLVESSA_HARDWARE_FLAGS ? std::fetestexcept(Watched) : 0)};
}

// Never a signaling NaN: no world holds one, and which NaN the x87 then gives depends on
// how the compiler loads it.
inline float Quiet(float f) {
  const auto bits = std::bit_cast<std::uint32_t>(f);
  return (bits & 0x7FFFFFFFu) > 0x7F800000u ? std::bit_cast<float>(bits | 0x400000u) : f;
}

// A float of the given sign, biased exponent and significand.
inline float Make(std::uint32_t sign, std::uint32_t exponent, std::uint32_t fraction) {
  return std::bit_cast<float>((sign << 31) | ((exponent & 0xFF) << 23) | (fraction & 0x7FFFFF));
}
