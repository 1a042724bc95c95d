// The flyback program's own start, watched by the probe.
#include <cfenv>

#include "bench/startup/probe.h"
#include "ui/app.h"

int main(int argc, char** argv) {
  std::fesetenv(FE_DFL_ENV);
  flyback::Application app(argc, argv);
  StartupProbe probe;
  return flyback::Run();
}
