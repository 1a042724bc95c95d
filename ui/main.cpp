#include <cfenv>

#include "ui/app.h"

int main(int argc, char** argv) {
  // Round to nearest with every floating-point exception masked: the calculators find their
  // failures from the operands and results, not from traps.
  std::fesetenv(FE_DFL_ENV);
  flyback::Application app(argc, argv);
  return flyback::Run();
}
