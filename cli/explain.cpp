#include "cli/explain.h"

#include <ostream>

namespace flyback::cli {
namespace {

// Each operation's steps as the engine numbers them, the formulas in the order evaluated. A
// step that only reads its block's inputs starts with "read"; the steps after it compute with
// what it read.
struct Explained {
  std::string_view title;
  std::vector<std::string_view> steps;
  bool each_step_reads = false;  // else one step reads for the whole block
};

const Explained& Formulas(Operation operation) {
  static const Explained kDesign = {
      "design: flyback design calculation",
      {
          "DCVmin = ACVmin × 1.1",
          "DCVmax = ACVmax × 1.4",
          "n = (DCVmin / (Vo + Vf)) × (Dmax / (1 − Dmax))",
          "Pin = (Vo × Io) / efficiency",
          "T = 1 / (f × 1000)",
          "Np = (((10000 × DCVmin) × Dmax) × T) / (Bm × Ae)",
          "r = (Pin / DCVmin) × 0.25, rounded to a double; Dp = sqrt(r) × 1.13",
          "Ns = Np / n",
          "r = Io × 0.25, rounded to a double; Ds = sqrt(r) × 1.13",
          "V = ((DCVmin × n) × Vo) / ((n × Vo) + DCVmin); "
          "Lp = (((V × V) × T) × 1000) / (2 × Pin)",
      },
      true};
  static const Explained kWire = {"wire: stranded-wire equivalence",
                                  {
                                      "read X1, D1, X2",
                                      "A = ((((D1 × 0.5) × (D1 × 0.5)) × 3.1415926) × X1) / X2",
                                      "q = A / 3.1415926, rounded to a double",
                                      "D2 = sqrt(q) × 2",
                                  }};
  static const Explained kWinding = {"winding: winding inductance scaling",
                                     {
                                         "read Np2, Ns2, Nf2, Lp2",
                                         "Ls2 = Lp2 / ((Np2 / Ns2) × (Np2 / Ns2))",
                                         "Lf2 = Lp2 / ((Np2 / Nf2) × (Np2 / Nf2))",
                                     }};
  switch (operation) {
    case Operation::kWire:
      return kWire;
    case Operation::kWinding:
      return kWinding;
    default:
      return kDesign;
  }
}

constexpr std::string_view kIndent = "            ";

// A text as it is shown inside a formula: quoted when it is empty or holds a blank, which
// would otherwise not be seen.
std::string Shown(std::string_view text) {
  if (!text.empty() && text.find(' ') == std::string_view::npos) return std::string(text);
  return "\"" + std::string(text) + "\"";
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLetterOrDigit(char c) { return IsLetter(c) || (c >= '0' && c <= '9'); }

using KnownTexts = std::array<std::optional<std::string>, kFieldCount>;

// Replaces each whole-word field name that has a known text; "n" in "Np / n" is one word, the
// "n" inside "Np" is not.
std::string FillIn(std::string_view formula, const KnownTexts& known) {
  std::string filled;
  std::size_t i = 0;
  while (i < formula.size()) {
    if (!IsLetter(formula[i])) {
      filled.push_back(formula[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < formula.size() && IsLetterOrDigit(formula[end])) ++end;
    const std::string_view word = formula.substr(i, end - i);
    const std::optional<Field> field = FieldByName(word);
    if (field && known[static_cast<std::size_t>(*field)]) {
      filled += Shown(*known[static_cast<std::size_t>(*field)]);
    } else {
      filled += word;
    }
    i = end;
  }
  return filled;
}

std::vector<std::string_view> SplitParts(std::string_view formula) {
  std::vector<std::string_view> parts;
  for (std::size_t end = formula.find("; "); end != std::string_view::npos;
       end = formula.find("; ")) {
    parts.push_back(formula.substr(0, end));
    formula.remove_prefix(end + 2);
  }
  parts.push_back(formula);
  return parts;
}

std::string LaterSteps(int failed, int total) {
  const int first = failed + 1;
  if (first > total) return "";
  if (first == total) return "; step " + std::to_string(total) + " did not run";
  const std::string joiner = first + 1 == total ? " and " : " to ";
  return "; steps " + std::to_string(first) + joiner + std::to_string(total) + " did not run";
}

}  // namespace

void Explainer::Assigned(Field field, std::string_view text) {
  out_ << "set " << FieldName(field) << " = " << Shown(text) << '\n';
}

void Explainer::Reset() { out_ << "reset: every field set to 0\n"; }

void Explainer::Begin(Operation operation, TDesignSheet& sheet) {
  operation_ = operation;
  sheet_ = &sheet;
  events_.clear();
}

void Explainer::StepStarted(int step, Field writes) {
  events_.push_back({Event::kStep, step, writes, {}});
}

void Explainer::DomainError(std::string_view message) {
  events_.push_back({Event::kDomainError, 0, Field::ACVmin, std::string(message)});
}

std::string Explainer::Read(Field field) const {
  std::string text = sheet_->Read(field);
  events_.push_back({Event::kRead, 0, field, text});
  return text;
}

void Explainer::Write(Field field, std::string_view text) {
  sheet_->Write(field, text);
  events_.push_back({Event::kWrite, 0, field, std::string(text)});
}

void Explainer::End(const Outcome& outcome) {
  const Explained& explained = Formulas(operation_);
  const int total = static_cast<int>(explained.steps.size());
  out_ << explained.title << '\n';

  KnownTexts known;
  std::size_t e = 0;
  while (e < events_.size()) {
    const Event& start = events_[e++];
    if (start.kind != Event::kStep || start.step < 1 || start.step > total) continue;
    const std::string_view formula = explained.steps[static_cast<std::size_t>(start.step - 1)];
    const bool read_step = formula.starts_with("read ");
    if (read_step || explained.each_step_reads) known = {};

    std::vector<const Event*> reads;
    std::vector<const Event*> after_reads;
    for (; e < events_.size() && events_[e].kind != Event::kStep; ++e) {
      if (events_[e].kind == Event::kRead) {
        reads.push_back(&events_[e]);
        known[static_cast<std::size_t>(events_[e].field)] = events_[e].text;
      } else {
        after_reads.push_back(&events_[e]);
      }
    }

    std::string label = "  step " + std::to_string(start.step) + ":";
    label.resize(kIndent.size(), ' ');
    if (read_step) {
      out_ << label << formula << '\n';
      std::string listed;
      for (const Event* read : reads) {
        if (!listed.empty()) listed += ", ";
        listed += std::string(FieldName(read->field)) + " = " + Shown(read->text);
      }
      if (!listed.empty()) out_ << kIndent << listed << '\n';
    }
    // Formulas of several parts ("r = ...; Dp = ...") show each part with its texts filled in;
    // the last part's result is the text written.
    const std::vector<std::string_view> parts =
        read_step ? std::vector<std::string_view>{} : SplitParts(formula);
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const std::string_view part = parts[p];
      const std::size_t equals = part.find(" = ");
      const std::string pad(equals, ' ');
      out_ << (p == 0 ? label : std::string(kIndent)) << part << '\n';
      const std::string_view right = part.substr(equals + 3);
      if (const std::string filled = FillIn(right, known); filled != right) {
        out_ << kIndent << pad << " = " << filled << '\n';
      }
      if (p + 1 < parts.size()) continue;
      for (const Event* event : after_reads) {
        if (event->kind == Event::kDomainError) {
          out_ << kIndent << event->text << ": the argument is negative, the root is NAN\n";
        } else if (FieldName(event->field) == part.substr(0, equals)) {
          out_ << kIndent << pad << " = " << Shown(event->text) << '\n';
        } else {
          out_ << kIndent << "wrote " << FieldName(event->field) << " = " << Shown(event->text)
               << '\n';
        }
      }
    }
    if (!outcome.Completed() && outcome.step == start.step) {
      out_ << kIndent << "stopped: ";
      if (outcome.reading) {
        out_ << "cannot read " << FieldName(outcome.field) << " \"" << sheet_->Read(outcome.field)
             << "\": ";
      }
      out_ << FailureDescription(outcome.failure) << '\n';
      out_ << kIndent << FieldName(start.field) << " keeps its text "
           << Shown(sheet_->Read(start.field)) << LaterSteps(start.step, total) << '\n';
    }
  }
  out_ << '\n';
  sheet_ = nullptr;
}

}  // namespace flyback::cli
