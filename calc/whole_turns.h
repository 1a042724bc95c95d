#pragma once

#include "calc/calculation.h"

namespace flyback {

// Turns the sheet's Np and Ns into whole numbers as a winder would, and writes Np, Ns and
// n = Np / Ns as texts in the sheet's format; Lp stays as it is (the gap sets it). Ns is raised
// to a whole number, at least 1. Np is the whole number nearest to n × Ns among those whose peak
// flux density at DCVmin, as the report computes it with the sheet's Lp, the new turns and the
// leakage of `env`'s settings, stays at or below Bm; when the nearest one takes it above Bm, the
// next ones up are tried in turn, up to 1000 of them. Should none of them keep to Bm, the
// nearest is written and the report warns of Bpk.
Outcome CalculateWholeTurns(TDesignSheet& sheet, const CalcEnv& env);

}  // namespace flyback
