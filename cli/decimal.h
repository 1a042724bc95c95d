#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "calc/number_text.h"

namespace flyback::cli {

// An exact decimal number: sign, a magnitude of any length and a power of ten. Sweeps step
// their values with it, so 0.1 + 2 × 0.1 is 0.3 exactly, as the user wrote it.
class Decimal {
 public:
  Decimal() = default;  // zero

  // Plain decimal notation: [sign] digits [point digits], at least one digit, no exponent and
  // no blanks. The point is "." or `separator`.
  static std::optional<Decimal> Parse(std::string_view text, DecimalSeparator separator);

  // Plain decimal notation with `separator`, no exponent, no trailing fraction zeros: "0.7",
  // "-12", "0.0001", "0".
  std::string ToText(DecimalSeparator separator) const;

  bool IsZero() const { return digits_.empty(); }
  bool IsNegative() const { return negative_; }

  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, std::uint64_t factor);
  friend bool operator==(const Decimal& a, const Decimal& b) = default;
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  Decimal(bool negative, std::string digits, std::int64_t exponent);
  Decimal Negated() const;

  // The value is (negative_ ? -1 : 1) × digits_ × 10^exponent_. Kept normal: no leading or
  // trailing zeros in digits_, and zero is the empty digit string with exponent 0.
  bool negative_ = false;
  std::string digits_;
  std::int64_t exponent_ = 0;
};

}  // namespace flyback::cli
