#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/run.h"

namespace flyback::cli {

// Writes the runs of an invocation in one output format.
class RunWriter {
 public:
  virtual ~RunWriter() = default;
  // Called before run `index` (from 0) starts, since an explanation may precede its result.
  virtual void BeginRun(std::uint64_t index) = 0;
  virtual void Write(const TDesignSheet& sheet, const RunReport& report) = 0;
  virtual void Finish() = 0;
};

// lines: NAME=TEXT per field, runs apart by an empty line. csv: RFC 4180 (CRLF line ends), a
// header of field names and a row per run. json: an array of one object per run.
std::unique_ptr<RunWriter> MakeRunWriter(Format format, std::ostream& out);

// Appends `text` as one CSV field: quoted, with quotes doubled, when it holds a comma, a quote,
// a line break or a blank (so that no reader trims it).
void AppendCsvField(std::string& row, std::string_view text);

}  // namespace flyback::cli
