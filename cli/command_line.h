#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/calculation.h"

namespace flyback::cli {

enum class Operation { kReset, kDesign, kWire, kWinding };

std::string_view OperationName(Operation operation);

// One command-line item: a text written into a field, or an operation on the sheet.
struct Item {
  std::optional<Field> field;  // set for NAME=TEXT
  std::string text;
  Operation operation = Operation::kReset;
};

struct Invocation {
  bool help = false;
  std::optional<DecimalSeparator> separator;  // the locale's when not given
  std::vector<Item> items;
};

struct UsageError {
  std::string message;
};

extern const std::string_view kUsage;

std::variant<Invocation, UsageError> ParseCommandLine(const std::vector<std::string_view>& args);

// The decimal symbol of the user's LC_NUMERIC locale, "." when it gives none that is one
// UTF-8 character.
DecimalSeparator LocaleDecimalSeparator();

// Runs an operation on the sheet and says on `errors` where a calculation stopped.
void RunOperation(Operation operation, TDesignSheet& sheet, const CalcEnv& env,
                  std::ostream& errors);

}  // namespace flyback::cli
