// The flyback program's own start, watched by the probe.
#include "bench/startup/probe.h"
#include "ui/app.h"

int main(int argc, char** argv) {
  flyback::Application app(argc, argv);
  StartupProbe probe;
  return flyback::Run();
}
