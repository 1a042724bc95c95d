#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "calc/number_text.h"

namespace flyback {
namespace {

// The C library's "%.17e" is an exact conversion rounded to 18 digits with ties to even; from
// it the 15-digit text follows by the rounding half away from zero and the notation rules.
std::string FromCLibraryDigits(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(value));
  std::string digits = std::string(1, buffer[0]) + std::string(buffer + 2, 17);
  int exponent = std::atoi(buffer + 20) + 1;
  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int i = 14;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
      kept[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      kept = "1" + kept.substr(0, 14);
      ++exponent;
    } else {
      ++kept[static_cast<std::size_t>(i)];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  std::string text = value < 0 ? "-" : "";
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0)
      return text + "0." + std::string(static_cast<std::size_t>(-exponent), '0') + kept;
    const auto whole = static_cast<std::size_t>(exponent);
    if (kept.size() <= whole) return text + kept + std::string(whole - kept.size(), '0');
    return text + kept.substr(0, whole) + "." + kept.substr(whole);
  }
  text += kept.substr(0, 1);
  if (kept.size() > 1) text += "." + kept.substr(1);
  return text + "E" + std::to_string(exponent - 1);
}

TEST(FormatFieldNumber, AgreesWithTheCLibrarysExactDigitsOnRandomDoubles) {
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> near_one(0.5, 2.0);
  std::uniform_int_distribution<int> decade(-12, 40);
  int mismatches = 0;
  for (int i = 0; i < 200000 && mismatches < 5; ++i) {
    // Every bit pattern half the time, the range fields usually hold the other half.
    const double value = i % 2 == 0 ? std::bit_cast<double>(random())
                                    : near_one(random) * std::pow(10.0, decade(random));
    if (!std::isfinite(value) || value == 0) continue;
    const std::string expected = FromCLibraryDigits(value);
    const std::string actual = FormatFieldNumber(value, DecimalSeparator());
    if (actual != expected) {
      ++mismatches;
      ADD_FAILURE() << std::hexfloat << value << ": " << actual << " != " << expected;
    }
  }
}

// An odd multiple of 1/32 from 10^13 to 10^14 has exactly 19 significant digits, the last a 5:
// each is a tie at the 18th digit, which goes to even.
TEST(FormatFieldNumber, AgreesWithTheCLibraryOnTiesAtThe18thDigit) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> multiple(320'000'000'000'000, 3'199'999'999'999'999);
  for (int i = 0; i < 20000; ++i) {
    const double value = static_cast<double>(multiple(random) | 1) / 32;
    ASSERT_EQ(FormatFieldNumber(value, DecimalSeparator()), FromCLibraryDigits(value))
        << std::hexfloat << value;
  }
}

}  // namespace
}  // namespace flyback
