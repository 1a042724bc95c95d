#pragma once

#include "calc/calculation.h"

namespace flyback {

// Computes the secondary and feedback inductances Ls2 and Lf2, which scale with the square of the
// turns.
Outcome CalculateWindingInductances(TDesignSheet& sheet, const CalcEnv& env);

}  // namespace flyback
