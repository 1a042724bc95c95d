#include "cli/output.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

namespace flyback::cli {
namespace {

class LinesWriter final : public RunWriter {
 public:
  explicit LinesWriter(std::ostream& out) : out_(out) {}
  void BeginRun(std::uint64_t index) override {
    if (index != 0) out_ << '\n';
  }
  void Write(const TDesignSheet& sheet, const RunReport&) override {
    for (Field field : kAllFields) out_ << FieldName(field) << '=' << sheet.Read(field) << '\n';
  }
  void Finish() override {}

 private:
  std::ostream& out_;
};

class CsvWriter final : public RunWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void BeginRun(std::uint64_t index) override {
    if (index != 0) return;
    row_.clear();
    for (Field field : kAllFields) {
      if (!row_.empty()) row_ += ',';
      AppendCsvField(row_, FieldName(field));
    }
    row_ += "\r\n";
    out_.write(row_.data(), static_cast<std::streamsize>(row_.size()));
  }
  void Write(const TDesignSheet& sheet, const RunReport&) override {
    row_.clear();
    for (Field field : kAllFields) {
      if (field != kAllFields.front()) row_ += ',';
      AppendCsvField(row_, sheet.Read(field));
    }
    row_ += "\r\n";
    out_.write(row_.data(), static_cast<std::streamsize>(row_.size()));
  }
  void Finish() override {}

 private:
  std::ostream& out_;
  std::string row_;  // reused, so that rows cost no allocation once it has grown
};

class JsonWriter final : public RunWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  void BeginRun(std::uint64_t index) override { out_ << (index == 0 ? "[\n" : ",\n"); }
  void Write(const TDesignSheet& sheet, const RunReport& report) override {
    using Json = nlohmann::ordered_json;
    Json fields = Json::object();
    for (Field field : kAllFields) fields[std::string(FieldName(field))] = sheet.Read(field);
    Json operations = Json::array();
    for (const OperationReport& op : report.operations) {
      Json entry = {{"operation", OperationName(op.operation)},
                    {"completed", op.outcome.Completed()}};
      if (!op.outcome.Completed()) {
        entry["step"] = op.outcome.step;
        entry["field"] = FieldName(op.outcome.field);
        entry["reading"] = op.outcome.reading;
        entry["failure"] = FailureDescription(op.outcome.failure);
      }
      operations.push_back(std::move(entry));
    }
    Json domain_errors = Json::array();
    for (const DomainErrorReport& error : report.domain_errors) {
      domain_errors.push_back({{"operation", OperationName(error.operation)},
                               {"step", error.step},
                               {"field", FieldName(error.field)},
                               {"message", error.message}});
    }
    const Json run = {
        {"fields", std::move(fields)},
        {"operations", std::move(operations)},
        {"domain_errors", std::move(domain_errors)},
    };
    // A field may hold any bytes; those that are not UTF-8 become U+FFFD in the JSON text.
    out_ << run.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  void Finish() override { out_ << "\n]\n"; }

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<RunWriter> MakeRunWriter(Format format, std::ostream& out) {
  switch (format) {
    case Format::kCsv:
      return std::make_unique<CsvWriter>(out);
    case Format::kJson:
      return std::make_unique<JsonWriter>(out);
    case Format::kLines:
      break;
  }
  return std::make_unique<LinesWriter>(out);
}

void AppendCsvField(std::string& row, std::string_view text) {
  // A plain loop: find_first_of would search the set once per character.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n' || c == ' ';
  });
  if (plain) {
    row += text;
    return;
  }
  row += '"';
  for (char c : text) {
    if (c == '"') row += '"';
    row += c;
  }
  row += '"';
}

}  // namespace flyback::cli
