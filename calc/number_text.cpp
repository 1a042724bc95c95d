#include "calc/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace flyback {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10^4933 is beyond the extended range, so a power above this one overflows.
constexpr int kMaxPowerOfTen = 4932;

// Ten to the power k, correctly rounded to extended. Up to 10^27 every power is exact and is
// built by multiplying; above that the table is made once, on first use, from the exact
// powers of five (10^k = 5^k · 2^k).
class PowersOfTen {
 public:
  static Extended Get(int k) {
    if (k <= kExactUpTo) return kExact[k];
    static const PowersOfTen table;
    return table.powers_[k];
  }

 private:
  static constexpr int kExactUpTo = 27;
  static constexpr std::array<Extended, kExactUpTo + 1> kExact = [] {
    std::array<Extended, kExactUpTo + 1> p{};
    p[0] = 1;
    for (int k = 1; k <= kExactUpTo; ++k) p[k] = p[k - 1] * 10;
    return p;
  }();

  PowersOfTen() : powers_(kMaxPowerOfTen + 1) {
    std::vector<std::uint32_t> five_power = {1};  // little-endian limbs of 5^k
    for (int k = 1; k <= kMaxPowerOfTen; ++k) {
      std::uint64_t carry = 0;
      for (std::uint32_t& limb : five_power) {
        const std::uint64_t product = std::uint64_t{limb} * 5 + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
      }
      if (carry != 0) five_power.push_back(static_cast<std::uint32_t>(carry));
      powers_[k] = RoundToExtended(five_power, k);
    }
  }

  // The limbs' value times 2^shift, rounded to a 64-bit significand, ties to even.
  static Extended RoundToExtended(const std::vector<std::uint32_t>& limbs, int shift) {
    const int bits = static_cast<int>(limbs.size() * 32) - std::countl_zero(limbs.back());
    auto bit = [&](int i) { return (limbs[i / 32] >> (i % 32)) & 1U; };
    const int low = std::max(bits - 64, 0);
    std::uint64_t significand = 0;
    for (int i = bits - 1; i >= low; --i) significand = (significand << 1) | bit(i);
    if (low > 0 && bit(low - 1) != 0) {
      bool sticky = false;
      for (int i = 0; i < low - 1 && !sticky; ++i) sticky = bit(i) != 0;
      if (sticky || (significand & 1) != 0) {
        if (++significand == 0) return std::ldexp(Extended{1}, bits + shift);
      }
    }
    return std::ldexp(static_cast<Extended>(significand), low + shift);
  }

  std::vector<Extended> powers_;
};

// An unsigned integer of fixed capacity, enough for the exact value of any double scaled by the
// power of ten that brings it near one, times 20.
class BigNumber {
 public:
  explicit BigNumber(std::uint64_t value) {
    limbs_[0] = static_cast<std::uint32_t>(value);
    limbs_[1] = static_cast<std::uint32_t>(value >> 32);
    size_ = limbs_[1] != 0 ? 2 : 1;
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(int k) {
    for (; k >= 9; k -= 9) MultiplyBy(1'000'000'000);
    static constexpr std::array<std::uint32_t, 9> kSmall = {
        1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (k > 0) MultiplyBy(kSmall[k]);
  }

  void ShiftLeft(int bits) {
    const int whole = bits / 32;
    const int part = bits % 32;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < size_; ++i) {
        const std::uint32_t next = limbs_[i] >> (32 - part);
        limbs_[i] = (limbs_[i] << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_[size_++] = carry;
    }
    if (whole != 0) {
      std::memmove(&limbs_[whole], &limbs_[0], sizeof(std::uint32_t) * size_);
      std::fill_n(limbs_.begin(), whole, 0U);
      size_ += whole;
    }
  }

  // Subtracts `other`, which must not be larger.
  void Subtract(const BigNumber& other) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      std::int64_t diff =
          std::int64_t{limbs_[i]} - borrow - (i < other.size_ ? other.limbs_[i] : 0);
      borrow = diff < 0 ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>(diff + (borrow << 32));
    }
    while (size_ > 1 && limbs_[size_ - 1] == 0) --size_;
  }

  friend int Compare(const BigNumber& a, const BigNumber& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
    for (int i = a.size_ - 1; i >= 0; --i) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::array<std::uint32_t, 40> limbs_{};
  int size_ = 1;
};

constexpr std::uint64_t kTenTo17 = 100'000'000'000'000'000;
constexpr std::uint64_t kTenTo18 = 1'000'000'000'000'000'000;

// The 18 most significant decimal digits of a positive finite double, rounded to nearest with
// ties to even, as an integer from 10^17 to below 10^18, and the exponent E with
// value = 0.d1d2…d18 · 10^E.
struct Digits18 {
  std::uint64_t digits;
  int exponent;
};

// How the part cut off by a rounding compares with half a unit.
enum class Remainder { kBelowHalf, kHalf, kAboveHalf };

std::uint64_t RoundedToEven(std::uint64_t digits, Remainder remainder) {
  if (remainder == Remainder::kAboveHalf || (remainder == Remainder::kHalf && digits % 2 != 0)) {
    return digits + 1;
  }
  return digits;
}

// The integer part of value · 10^scale and how the cut-off fraction compares with one half.
struct Scaled {
  std::uint64_t kept;
  Remainder cut;
};

// A GCC and Clang extension on x86-64, like the extended format the engine depends on.
__extension__ typedef unsigned __int128 U128;

Remainder CompareWithHalf(U128 twice_cut, U128 unit) {
  if (twice_cut < unit) return Remainder::kBelowHalf;
  return twice_cut == unit ? Remainder::kHalf : Remainder::kAboveHalf;
}

// value · 10^scale for value = significand · 2^binary_exponent, by 128-bit integer arithmetic
// where that is exact: for values from about 10^-9 to 10^38, the range nearly every field holds.
// The result must have about 18 digits.
std::optional<Scaled> ScaleFast(std::uint64_t significand, int binary_exponent, int scale) {
  if (scale >= 0 && scale <= 27) {
    U128 product = significand;  // below 2^53 · 5^27 < 2^116
    for (int k = 0; k < scale; ++k) product *= 5;
    const int shift = scale + binary_exponent;  // the power of two left over
    if (shift >= 0) {
      if (shift > 10) return std::nullopt;
      return Scaled{static_cast<std::uint64_t>(product << shift), Remainder::kBelowHalf};
    }
    if (shift <= -117) return std::nullopt;
    const U128 kept = product >> -shift;
    const U128 cut = product - (kept << -shift);
    return Scaled{static_cast<std::uint64_t>(kept), CompareWithHalf(cut * 2, U128{1} << -shift)};
  }
  if (scale < 0 && scale >= -20 && binary_exponent >= 0 && binary_exponent <= 74) {
    U128 divisor = 1;
    for (int k = 0; k < -scale; ++k) divisor *= 10;
    const U128 whole = U128{significand} << binary_exponent;
    return Scaled{static_cast<std::uint64_t>(whole / divisor),
                  CompareWithHalf((whole % divisor) * 2, divisor)};
  }
  return std::nullopt;
}

// The same for any positive finite double, with exact big-number arithmetic: the digits are
// generated one at a time from numerator / denominator = value / 10^E in [0.1, 1).
Digits18 DecimalDigitsExact(std::uint64_t significand, int binary_exponent, int exponent) {
  BigNumber numerator(significand);
  BigNumber denominator(1);
  if (binary_exponent > 0) {
    numerator.ShiftLeft(binary_exponent);
  } else {
    denominator.ShiftLeft(-binary_exponent);
  }
  if (exponent > 0) {
    denominator.MultiplyByPowerOfTen(exponent);
  } else {
    numerator.MultiplyByPowerOfTen(-exponent);
  }
  if (Compare(numerator, denominator) >= 0) {
    denominator.MultiplyBy(10);
    ++exponent;
  } else {
    BigNumber tenfold = numerator;
    tenfold.MultiplyBy(10);
    if (Compare(tenfold, denominator) < 0) {
      numerator = tenfold;
      --exponent;
    }
  }

  std::uint64_t digits = 0;
  for (int k = 0; k < 18; ++k) {
    numerator.MultiplyBy(10);
    std::uint64_t digit = 0;
    while (Compare(numerator, denominator) >= 0) {
      numerator.Subtract(denominator);
      ++digit;
    }
    digits = digits * 10 + digit;
  }
  numerator.ShiftLeft(1);
  const int half = Compare(numerator, denominator);
  digits = RoundedToEven(digits, half < 0    ? Remainder::kBelowHalf
                                 : half == 0 ? Remainder::kHalf
                                             : Remainder::kAboveHalf);
  if (digits == kTenTo18) return {kTenTo17, exponent + 1};
  return {digits, exponent};
}

Digits18 DecimalDigits(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int binary_exponent = (biased == 0 ? 1 : biased) - 1075;

  // The logarithm may be one off near a power of ten; the count of digits tells.
  int exponent = static_cast<int>(std::floor(std::log10(value))) + 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::optional<Scaled> scaled = ScaleFast(significand, binary_exponent, 18 - exponent);
    if (!scaled) break;
    if (scaled->kept >= kTenTo18) {
      ++exponent;
    } else if (scaled->kept < kTenTo17) {
      --exponent;
    } else {
      const std::uint64_t digits = RoundedToEven(scaled->kept, scaled->cut);
      if (digits == kTenTo18) return {kTenTo17, exponent + 1};
      return {digits, exponent};
    }
  }
  return DecimalDigitsExact(significand, binary_exponent, exponent);
}

}  // namespace

std::optional<DecimalSeparator> DecimalSeparator::FromUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  char32_t code_point = 0;
  std::size_t length = 0;
  if (lead < 0x80) {
    code_point = lead;
    length = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    code_point = lead & 0x1F;
    length = 2;
  } else if ((lead & 0xF0) == 0xE0) {
    code_point = lead & 0x0F;
    length = 3;
  } else if ((lead & 0xF8) == 0xF0) {
    code_point = lead & 0x07;
    length = 4;
  } else {
    return std::nullopt;
  }
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  std::optional<DecimalSeparator> separator = FromCodePoint(code_point);
  // An overlong encoding is not well-formed.
  if (separator && separator->Utf8() != text) return std::nullopt;
  return separator;
}

std::optional<DecimalSeparator> DecimalSeparator::FromCodePoint(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  DecimalSeparator s;
  if (c < 0x80) {
    s.bytes_[0] = static_cast<char>(c);
    s.size_ = 1;
  } else if (c < 0x800) {
    s.bytes_[0] = static_cast<char>(0xC0 | (c >> 6));
    s.bytes_[1] = static_cast<char>(0x80 | (c & 0x3F));
    s.size_ = 2;
  } else if (c < 0x10000) {
    s.bytes_[0] = static_cast<char>(0xE0 | (c >> 12));
    s.bytes_[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s.bytes_[2] = static_cast<char>(0x80 | (c & 0x3F));
    s.size_ = 3;
  } else {
    s.bytes_[0] = static_cast<char>(0xF0 | (c >> 18));
    s.bytes_[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s.bytes_[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s.bytes_[3] = static_cast<char>(0x80 | (c & 0x3F));
    s.size_ = 4;
  }
  return s;
}

std::optional<Extended> ParseFieldNumber(std::string_view text, DecimalSeparator separator) {
  const std::size_t end = text.size();
  std::size_t i = 0;
  while (i < end && text[i] == ' ') ++i;

  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // While value × 10 + digit stays below 2^64 every extended operation is exact, so the digits
  // are gathered in an integer until then. Once the extended accumulation has overflowed it
  // stays infinite; the digits are still scanned so that the grammar is checked to the end.
  constexpr std::uint64_t kExactLimit = (UINT64_MAX - 9) / 10;
  std::uint64_t whole = 0;
  bool wide = false;
  Extended value = 0;
  bool mantissa = false;
  auto accumulate = [&] {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (!wide && whole <= kExactLimit) {
      whole = whole * 10 + digit;
    } else {
      if (!wide) value = static_cast<Extended>(whole);
      wide = true;
      if (!std::isinf(value)) value = value * 10 + digit;
    }
    ++i;
  };
  while (i < end && IsDigit(text[i])) {
    accumulate();
    mantissa = true;
  }
  std::int64_t fraction_digits = 0;
  if (text.substr(i).starts_with(separator.Utf8())) {
    i += separator.Utf8().size();
    mantissa = true;
    while (i < end && IsDigit(text[i])) {
      accumulate();
      ++fraction_digits;
    }
  }
  if (!mantissa) return std::nullopt;

  std::int64_t exponent = 0;
  if (i < end && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    while (i < end && IsDigit(text[i]) && exponent < 500)
      exponent = exponent * 10 + (text[i++] - '0');
    if (exponent_negative) exponent = -exponent;
  }

  while (i < end && text[i] == ' ') ++i;
  if (i != end || std::isinf(value)) return std::nullopt;
  if (!wide) value = static_cast<Extended>(whole);

  const std::int64_t power = exponent - fraction_digits;
  if (power > kMaxPowerOfTen || power < -kMaxPowerOfTen) return std::nullopt;
  if (power > 0) {
    value *= PowersOfTen::Get(static_cast<int>(power));
    if (std::isinf(value)) return std::nullopt;
  } else if (power < 0) {
    value /= PowersOfTen::Get(static_cast<int>(-power));
  }
  return negative ? -value : value;
}

std::string FormatFieldNumber(double value, DecimalSeparator separator) {
  if (value == 0) return "0";
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  const Digits18 decimal = DecimalDigits(std::fabs(value));
  int exponent = decimal.exponent;
  // Half away from zero on the 16th of the 18 digits.
  std::uint64_t kept = decimal.digits / 1000;
  if ((decimal.digits / 100) % 10 >= 5) ++kept;
  if (kept == kTenTo18 / 1000) {
    kept /= 10;
    ++exponent;
  }
  std::array<char, 15> d{};
  for (int k = 14; k >= 0; --k) {
    d[static_cast<std::size_t>(k)] = static_cast<char>('0' + kept % 10);
    kept /= 10;
  }
  int count = 15;
  while (count > 1 && d[static_cast<std::size_t>(count - 1)] == '0') --count;

  std::string text;
  if (value < 0) text += '-';
  auto digit = [&](int k) { return k < count ? d[static_cast<std::size_t>(k)] : '0'; };
  if (exponent >= -3 && exponent <= 15) {
    if (exponent <= 0) {
      text += '0';
      text += separator.Utf8();
      text.append(static_cast<std::size_t>(-exponent), '0');
      for (int k = 0; k < count; ++k) text += digit(k);
    } else {
      for (int k = 0; k < exponent; ++k) text += digit(k);
      if (count > exponent) {
        text += separator.Utf8();
        for (int k = exponent; k < count; ++k) text += digit(k);
      }
    }
  } else {
    text += digit(0);
    if (count > 1) {
      text += separator.Utf8();
      for (int k = 1; k < count; ++k) text += digit(k);
    }
    text += 'E';
    text += std::to_string(exponent - 1);
  }
  return text;
}

}  // namespace flyback
