#include "calc/calculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/calc/calculator_fixture.h"
#include "tests/calc/row_name.h"

namespace flyback {
namespace {

constexpr Extended kExtendedMax = std::numeric_limits<Extended>::max();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

struct Operation {
  const char* name;
  char op;
  Extended a;
  Extended b;
  Failure failure;
};

void PrintTo(const Operation& c, std::ostream* os) { *os << c.name; }

class ExtArithmetic : public testing::TestWithParam<Operation> {};

TEST_P(ExtArithmetic, FailsOnlyAsTheArithmeticEnvironmentDoes) {
  const Operation& c = GetParam();
  const Ext a = Ext::FromExtended(c.a);
  const Ext b = Ext::FromExtended(c.b);
  Failure failure = Failure::kNone;
  try {
    switch (c.op) {
      case '+':
        (void)(a + b);
        break;
      case '-':
        (void)(a - b);
        break;
      case '*':
        (void)(a * b);
        break;
      default:
        (void)(a / b);
        break;
    }
  } catch (const StepFailure& f) {
    failure = f.failure;
  }
  EXPECT_EQ(failure, c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ExtArithmetic,
    testing::Values(
        Operation{"OneByZero", '/', 1, 0, Failure::kDivisionByZero},
        Operation{"MinusOneByNegativeZero", '/', -1, -0.0L, Failure::kDivisionByZero},
        Operation{"ZeroByZero", '/', 0, 0, Failure::kInvalidOperation},
        Operation{"QuietNaNByZero", '/', kNaN, 0, Failure::kNone},
        Operation{"QuietNaNPlusOne", '+', kNaN, 1, Failure::kNone},
        // Products of doubles stay far inside the extended range.
        Operation{"DoubleMaxSquared", '*', 0x1.fffffffffffffp+1023L, 0x1.fffffffffffffp+1023L,
                  Failure::kNone},
        Operation{"ExtendedOverflow", '*', kExtendedMax, 2, Failure::kOverflow},
        Operation{"ExtendedOverflowBySum", '+', kExtendedMax, kExtendedMax, Failure::kOverflow},
        Operation{"ExtendedOverflowByQuotient", '/', kExtendedMax, 0.5, Failure::kOverflow},
        Operation{"UnderflowIsQuiet", '*', 0x1p-16000L, 0x1p-16000L, Failure::kNone},
        Operation{"InexactIsQuiet", '/', 1, 3, Failure::kNone}),
    RowName());

TEST(RoundToDouble, OverflowFailsAndUnderflowIsQuiet) {
  EXPECT_THROW(RoundToDouble(Ext::FromExtended(1e400L)), StepFailure);
  EXPECT_EQ(RoundToDouble(Ext::FromExtended(-1e-400L)), -0.0);
  EXPECT_EQ(RoundToDouble(Ext::FromExtended(0x1.fffffffffffff7fep+1023L)), 0x1.fffffffffffffp+1023);
  EXPECT_TRUE(std::isnan(RoundToDouble(Ext::FromExtended(kNaN))));
}

struct Root {
  const char* name;
  double argument;
  Extended root;
  int domain_errors;
};

void PrintTo(const Root& c, std::ostream* os) { *os << c.name; }

class SquareRootTest : public testing::TestWithParam<Root> {};

TEST_P(SquareRootTest, GivesTheExtendedRootOrReportsADomainError) {
  const Root& c = GetParam();
  RecordingReporter reporter;
  const Extended root = SquareRoot(c.argument, reporter).value();
  if (std::isnan(c.root)) {
    EXPECT_TRUE(std::isnan(root));
  } else {
    EXPECT_EQ(root, c.root);
    EXPECT_EQ(std::signbit(root), std::signbit(c.root));
  }
  EXPECT_EQ(reporter.messages, std::vector<std::string>(c.domain_errors, "sqrt: DOMAIN error"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SquareRootTest,
    testing::Values(Root{"Four", 4, 2, 0},
                    // The root of two rounded to a 64-bit significand, not to a double's.
                    Root{"Two", 2, 0xB504F333F9DE6484p-63L, 0}, Root{"Zero", 0, 0, 0},
                    Root{"NegativeZero", -0.0, -0.0L, 0},
                    // A subnormal has its true root rather than coming back unchanged.
                    Root{"SmallestSubnormal", 0x0.0000000000001p-1022, 0x1p-537L, 0},
                    Root{"Negative", -1, kNaN, 1},
                    Root{"NegativeSubnormal", -0x0.0000000000001p-1022, kNaN, 1},
                    Root{"NegativeInfinity", -std::numeric_limits<double>::infinity(), kNaN, 1}),
    RowName());

}  // namespace
}  // namespace flyback
