#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

class StderrReporter final : public flyback::MathErrorReporter {
 public:
  void ReportMathError(std::string_view message) override { std::cerr << message << '\n'; }
};

}  // namespace

// A failure that escapes the run, such as memory running out for a huge invocation, ends the
// program with a message instead of an abort.
int main(int argc, char** argv) try {
  using namespace flyback;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto parsed = cli::ParseCommandLine(args);
  if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
    std::cerr << "flyback-calc: " << error->message << "\n\n" << cli::kUsage;
    return 2;
  }
  const auto& invocation = std::get<cli::Invocation>(parsed);
  if (invocation.help) {
    std::cout << cli::kUsage;
    return 0;
  }

  StderrReporter reporter;
  const CalcEnv env{invocation.separator.value_or(cli::LocaleDecimalSeparator()), reporter};
  MemorySheet sheet;
  for (const cli::Item& item : invocation.items) {
    if (item.field) {
      sheet.Write(*item.field, item.text);
    } else {
      cli::RunOperation(item.operation, sheet, env, std::cerr);
    }
  }
  for (Field field : kAllFields) std::cout << FieldName(field) << '=' << sheet.Read(field) << '\n';
  return 0;
} catch (const std::exception& error) {
  std::cerr << "flyback-calc: " << error.what() << '\n';
  return 2;
}
