#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace flyback::test {

// Reads RFC 4180 text: CRLF record ends, quoted fields with doubled quotes. A bare LF outside
// quotes is taken as a fault and ends the reading, so that a wrong line end shows in the test.
inline std::vector<std::vector<std::string>> ReadCsv(std::string_view text, bool* well_formed) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  *well_formed = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      ++i;
    } else if (c == '\n' || c == '\r' || c == '"') {
      *well_formed = false;
      return records;
    } else {
      field += c;
    }
  }
  *well_formed = !quoted && field.empty() && record.empty();
  return records;
}

}  // namespace flyback::test
