#pragma once

#include "calc/calculation.h"

namespace flyback {

// Computes the strand diameter D2 that gives X2 strands the copper cross-section of X1 strands of
// diameter D1.
Outcome CalculateWireEquivalent(TDesignSheet& sheet, const CalcEnv& env);

}  // namespace flyback
