#include "cli/command_line.h"

#include <array>
#include <clocale>
#include <ostream>

#include "calc/flyback_design.h"
#include "calc/winding_inductance.h"
#include "calc/wire_equivalence.h"

namespace flyback::cli {
namespace {

constexpr std::array<std::string_view, 4> kOperationNames = {"reset", "design", "wire", "winding"};

std::optional<Operation> OperationByName(std::string_view name) {
  for (std::size_t i = 0; i < kOperationNames.size(); ++i) {
    if (kOperationNames[i] == name) return static_cast<Operation>(i);
  }
  return std::nullopt;
}

}  // namespace

const std::string_view kUsage =
    "usage: flyback-calc [--separator=C] [ITEM ...]\n"
    "\n"
    "Runs the items left to right on a design sheet that starts with the window's initial\n"
    "texts, then prints the thirty fields as NAME=TEXT lines.\n"
    "\n"
    "items:\n"
    "  NAME=TEXT        write TEXT, as it stands, into the field NAME\n"
    "  reset            set every field to 0\n"
    "  design           run the flyback design calculation\n"
    "  wire             run the stranded-wire equivalence\n"
    "  winding          run the winding inductance scaling\n"
    "\n"
    "options:\n"
    "  --separator=C    decimal separator (one character); default: the locale's\n"
    "  --help           show this help and exit\n";

std::string_view OperationName(Operation operation) {
  return kOperationNames[static_cast<std::size_t>(operation)];
}

std::variant<Invocation, UsageError> ParseCommandLine(const std::vector<std::string_view>& args) {
  Invocation invocation;
  for (std::string_view arg : args) {
    if (arg == "--help") {
      invocation.help = true;
    } else if (arg.starts_with("--separator=")) {
      invocation.separator = DecimalSeparator::FromUtf8(arg.substr(arg.find('=') + 1));
      if (!invocation.separator) {
        return UsageError{"the separator must be exactly one character: " + std::string(arg)};
      }
    } else if (arg.starts_with("-")) {
      return UsageError{"unknown option: " + std::string(arg)};
    } else if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      const std::string_view name = arg.substr(0, equals);
      const std::optional<Field> field = FieldByName(name);
      if (!field) return UsageError{"unknown field: " + std::string(name)};
      invocation.items.push_back({field, std::string(arg.substr(equals + 1))});
    } else if (const std::optional<Operation> operation = OperationByName(arg)) {
      invocation.items.push_back({std::nullopt, {}, *operation});
    } else {
      return UsageError{"unknown operation: " + std::string(arg)};
    }
  }
  return invocation;
}

DecimalSeparator LocaleDecimalSeparator() {
  const char* previous = std::setlocale(LC_NUMERIC, "");
  std::optional<DecimalSeparator> separator;
  if (previous != nullptr) {
    separator = DecimalSeparator::FromUtf8(std::localeconv()->decimal_point);
  }
  (void)std::setlocale(LC_NUMERIC, "C");  // "C" is always there
  return separator.value_or(DecimalSeparator{});
}

void RunOperation(Operation operation, TDesignSheet& sheet, const CalcEnv& env,
                  std::ostream& errors) {
  Outcome outcome;
  switch (operation) {
    case Operation::kReset:
      ResetSheet(sheet);
      return;
    case Operation::kDesign:
      outcome = CalculateDesign(sheet, env);
      break;
    case Operation::kWire:
      outcome = CalculateWireEquivalent(sheet, env);
      break;
    case Operation::kWinding:
      outcome = CalculateWindingInductances(sheet, env);
      break;
  }
  if (outcome.Completed()) return;
  errors << OperationName(operation) << ": stopped at step " << outcome.step << ", "
         << (outcome.reading ? "reading " : "writing ") << FieldName(outcome.field) << ": "
         << FailureDescription(outcome.failure) << '\n';
}

}  // namespace flyback::cli
