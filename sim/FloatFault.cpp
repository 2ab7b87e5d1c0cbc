#include "FloatFault.h"

#include <cfenv>

void ClearFloatFaults() { std::feclearexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID); }

void RaiseFloatFaults() {
  const int raised = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
  if (raised == 0) return;
  ClearFloatFaults();
  if (raised & FE_OVERFLOW) throw EFloatFault(OverflowMessage);
  if (raised & FE_DIVBYZERO) throw EFloatFault(ZeroDivideMessage);
  throw EFloatFault(InvalidOpMessage);
}
