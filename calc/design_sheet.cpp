#include "calc/design_sheet.h"

#include <algorithm>

namespace flyback {
namespace {

struct FieldInfo {
  std::string_view name;
  std::string_view initial_text;
  bool result;
};

// Indexed by Field.
constexpr std::array<FieldInfo, kFieldCount> kFields = {{
    {"ACVmin", "85", false},
    {"ACVmax", "265", false},
    {"Vo", "12", false},
    {"Io", "5", false},
    {"efficiency", "0.86", false},
    {"f", "65", false},
    {"Vf", "0.4", false},
    {"Dmax", "0.55", false},
    {"Bm", "0.25", false},
    {"Ae", "1.19", false},
    {"DCVmin", "0", true},
    {"DCVmax", "0", true},
    {"n", "0", true},
    {"Pin", "0", true},
    {"T", "0", true},
    {"Np", "0", true},
    {"Dp", "0", true},
    {"Ns", "0", true},
    {"Ds", "0", true},
    {"Lp", "0", true},
    {"X1", "1", false},
    {"D1", "1.23", false},
    {"X2", "6", false},
    {"D2", "0", true},
    {"Np2", "0", false},
    {"Ns2", "0", false},
    {"Nf2", "0", false},
    {"Lp2", "0", false},
    {"Ls2", "0", true},
    {"Lf2", "0", true},
}};

constexpr std::array<Field, kFieldCount> MakeAllFields() {
  std::array<Field, kFieldCount> fields{};
  for (std::size_t i = 0; i < kFieldCount; ++i) fields[i] = static_cast<Field>(i);
  return fields;
}

const FieldInfo& Info(Field field) { return kFields[static_cast<std::size_t>(field)]; }

}  // namespace

const std::array<Field, kFieldCount> kAllFields = MakeAllFields();

std::string_view FieldName(Field field) { return Info(field).name; }

std::optional<Field> FieldByName(std::string_view name) {
  const auto* it = std::find_if(kFields.begin(), kFields.end(),
                                [name](const FieldInfo& info) { return info.name == name; });
  if (it == kFields.end()) return std::nullopt;
  return static_cast<Field>(it - kFields.begin());
}

std::string_view InitialText(Field field) { return Info(field).initial_text; }

bool IsResultField(Field field) { return Info(field).result; }

MemorySheet::MemorySheet() {
  for (Field field : kAllFields) texts_[static_cast<std::size_t>(field)] = InitialText(field);
}

std::string MemorySheet::Read(Field field) const { return texts_[static_cast<std::size_t>(field)]; }

void MemorySheet::Write(Field field, std::string_view text) {
  texts_[static_cast<std::size_t>(field)] = text;
}

void ResetSheet(TDesignSheet& sheet) {
  for (Field field : kAllFields) sheet.Write(field, "0");
}

}  // namespace flyback
