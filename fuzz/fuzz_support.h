#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>

#include "calc/number_text.h"

namespace flyback::fuzz {

// The separators every input is tried with: the usual two and ARABIC DECIMAL SEPARATOR (U+066B),
// two bytes in UTF-8, so that a separator cut short by the end of the text is reached too.
inline const std::array<DecimalSeparator, 3> kSeparators = {
    *DecimalSeparator::FromUtf8("."), *DecimalSeparator::FromUtf8(","),
    *DecimalSeparator::FromCodePoint(U'\u066B')};

// A broken property is a finding like a crash: libFuzzer keeps the input that led here.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  (void)std::fprintf(stderr, "property broken: %s\n", property);  // aborting either way
  std::abort();
}

}  // namespace flyback::fuzz
