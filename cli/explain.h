#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculation.h"
#include "cli/command_line.h"

namespace flyback::cli {

// Writes a worked example of each operation: per step the formula with field names, the same
// formula with the texts the step read, and the text it wrote, or where and why it stopped.
// The numbers are the engine's: an operation runs on this sheet, which passes every read and
// write on to the real one and remembers them.
class Explainer final : public TDesignSheet {
 public:
  explicit Explainer(std::ostream& out) : out_(out) {}

  void Assigned(Field field, std::string_view text);
  void Reset();

  void Begin(Operation operation, TDesignSheet& sheet);
  void StepStarted(int step, Field writes);
  void DomainError(std::string_view message);
  // Writes the explanation of the operation that ran since Begin.
  void End(const Outcome& outcome);

  std::string Read(Field field) const override;
  void Write(Field field, std::string_view text) override;

 private:
  struct Event {
    enum Kind { kStep, kRead, kWrite, kDomainError } kind;
    int step = 0;
    Field field = Field::ACVmin;
    std::string text;
  };

  std::ostream& out_;
  Operation operation_ = Operation::kDesign;
  TDesignSheet* sheet_ = nullptr;
  mutable std::vector<Event> events_;
};

}  // namespace flyback::cli
