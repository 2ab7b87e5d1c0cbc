#include "FloatFault.h"

#include <cfenv>

#include "Arithmetic.h"
#include "SoftExtended.h"

// The faults are the hardware's sticky flags together with those of the software extended
// type. Where <cfenv> has no exception flags (WebAssembly) only the software ones exist.

namespace {

unsigned RaisedFaults() {
  unsigned raised = SoftFaults();
#if TOLVESSA_HARDWARE_FLAGS
  const int hardware = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  if (hardware & FE_OVERFLOW) raised |= SoftOverflow;
  if (hardware & FE_DIVBYZERO) raised |= SoftZeroDivide;
  if (hardware & FE_INVALID) raised |= SoftInvalid;
#endif
  return raised;
}

}  // namespace

void ClearFloatFaults() {
#if TOLVESSA_HARDWARE_FLAGS && defined(__x86_64__) && defined(__GNUC__)
  // What feclearexcept does, less its saving and reloading of the whole x87 environment
  // (the slowest part of a step's fixed cost): fnclex clears every x87 flag, and the SSE
  // flags of the faults are cleared in MXCSR (invalid 0x1, division by zero 0x4,
  // overflow 0x8).
  __asm__ volatile("fnclex");
  unsigned csr;
  __asm__ volatile("stmxcsr %0" : "=m"(csr));
  csr &= ~0xDu;
  __asm__ volatile("ldmxcsr %0" : : "m"(csr));
#elif TOLVESSA_HARDWARE_FLAGS
  std::feclearexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
#endif
  ClearSoftFaults();
}

void RaiseFloatFaults() {
  const unsigned raised = RaisedFaults();
  if (raised == 0) return;
  ClearFloatFaults();
  if (raised & SoftOverflow) throw EFloatFault(OverflowMessage);
  if (raised & SoftZeroDivide) throw EFloatFault(ZeroDivideMessage);
  throw EFloatFault(InvalidOpMessage);
}
