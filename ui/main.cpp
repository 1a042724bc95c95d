#include "ui/app.h"

// The calculators set the arithmetic environment they need around each calculation, so the
// entry only creates the application and runs it.
int main(int argc, char** argv) {
  flyback::Application app(argc, argv);
  return flyback::Run();
}
