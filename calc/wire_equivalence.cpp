#include "calc/wire_equivalence.h"

namespace flyback {

// D2 is D1 · sqrt(X1 / X2); the steps below fix the order of operations that the digits follow,
// with 3.1415926 standing for pi.
Outcome CalculateWireEquivalent(TDesignSheet& sheet, const CalcEnv& env) {
  GuardedSteps c(sheet, env);
  using F = Field;
  constexpr double kPi = 3.1415926;

  c.Block(1, F::D2, [&] {
    Ext x1 = c.Read(F::X1), d1 = c.Read(F::D1), x2 = c.Read(F::X2);
    c.Step(2, F::D2);
    Ext area = ((((d1 * 0.5) * (d1 * 0.5)) * kPi) * x1) / x2;
    c.Step(3, F::D2);
    double quotient = RoundToDouble(area / kPi);
    c.Step(4, F::D2);
    c.Write(F::D2, c.Sqrt(quotient) * 2);
  });
  return c.outcome();
}

}  // namespace flyback
