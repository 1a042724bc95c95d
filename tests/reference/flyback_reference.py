"""An exact-arithmetic model of the flyback calculation engine.

Every value is an exact rational (fractions.Fraction) that is rounded explicitly after each
operation: to the x87 extended format (64-bit significand, gradual underflow) for the
intermediates, and to IEEE binary64 where the calculators round to a double. Nothing here uses
the host's floating point for a result, so the model does not depend on the platform it runs on.

The model is written from the program's documented rules, independently of the C++ engine, so
that the two can be compared field for field (see check_against_reference.py).
"""

import functools
import math
from fractions import Fraction

# The fields of the design sheet, in the order the clear command writes them.
FIELDS = (
    "ACVmin", "ACVmax", "Vo", "Io", "efficiency", "f", "Vf", "Dmax", "Bm", "Ae",
    "DCVmin", "DCVmax", "n", "Pin", "T", "Np", "Dp", "Ns", "Ds", "Lp",
    "X1", "D1", "X2", "D2",
    "Np2", "Ns2", "Nf2", "Lp2", "Ls2", "Lf2",
)

INITIAL_TEXTS = {
    "ACVmin": "85", "ACVmax": "265", "Vo": "12", "Io": "5", "efficiency": "0.86",
    "f": "65", "Vf": "0.4", "Dmax": "0.55", "Bm": "0.25", "Ae": "1.19",
    "DCVmin": "0", "DCVmax": "0", "n": "0", "Pin": "0", "T": "0", "Np": "0", "Dp": "0",
    "Ns": "0", "Ds": "0", "Lp": "0",
    "X1": "1", "D1": "1.23", "X2": "6", "D2": "0",
    "Np2": "0", "Ns2": "0", "Nf2": "0", "Lp2": "0", "Ls2": "0", "Lf2": "0",
}

NOT_A_NUMBER = "the text is not a number"
DIVISION_BY_ZERO = "division by zero"
INVALID_OPERATION = "invalid operation (zero divided by zero)"
OVERFLOW = "overflow: the value is beyond the range of a double"
DOMAIN_ERROR = "sqrt: DOMAIN error"


class _QuietNaN:
    """The quiet NaN of a square root's domain error; it flows through the arithmetic."""

    def __repr__(self):
        return "NaN"


NAN = _QuietNaN()


class Failure(Exception):
    """An arithmetic failure (or a rejected text) that ends the calculation."""

    def __init__(self, why):
        super().__init__(why)
        self.why = why


class ReadFailure(Exception):
    """A field whose text could not be read as a double."""

    def __init__(self, field, why):
        super().__init__(field, why)
        self.field = field
        self.why = why


class BinaryFormat:
    """A binary floating-point format: significand bits and the normal exponent range."""

    def __init__(self, precision, min_exponent, max_exponent):
        self.precision = precision
        self.min_exponent = min_exponent    # of the smallest normal value
        self.max_exponent = max_exponent    # of the largest finite value
        self.min_quantum = min_exponent - precision + 1  # spacing of the subnormals

    def round(self, value):
        """Rounds an exact rational to nearest, ties to even; raises Failure on overflow."""
        if value == 0:
            return Fraction(0)
        num, den = abs(value.numerator), value.denominator
        # exponent = floor(log2(num / den))
        exponent = num.bit_length() - den.bit_length()
        if (num << max(0, -exponent)) < (den << max(0, exponent)):
            exponent -= 1
        quantum = max(exponent - self.precision + 1, self.min_quantum)
        if quantum >= 0:
            den <<= quantum
        else:
            num <<= -quantum
        mantissa, rest = divmod(num, den)
        if 2 * rest > den or (2 * rest == den and mantissa & 1):
            mantissa += 1
        if mantissa.bit_length() - 1 + quantum > self.max_exponent:
            raise Failure(OVERFLOW)
        magnitude = (Fraction(mantissa << quantum) if quantum >= 0
                     else Fraction(mantissa, 1 << -quantum))
        return -magnitude if value < 0 else magnitude


EXTENDED = BinaryFormat(64, -16382, 16383)
DOUBLE = BinaryFormat(53, -1022, 1023)

# The decimal constants of the formulas are doubles (widened exactly), not extended literals.
C_1_1 = DOUBLE.round(Fraction("1.1"))
C_1_4 = DOUBLE.round(Fraction("1.4"))
C_1_13 = DOUBLE.round(Fraction("1.13"))
C_PI = DOUBLE.round(Fraction("3.1415926"))


def to_double(value):
    if value is NAN:
        return NAN
    return DOUBLE.round(value)


def add(a, b):
    if a is NAN or b is NAN:
        return NAN
    return EXTENDED.round(a + b)


def sub(a, b):
    if a is NAN or b is NAN:
        return NAN
    return EXTENDED.round(a - b)


def mul(a, b):
    if a is NAN or b is NAN:
        return NAN
    return EXTENDED.round(a * b)


def div(a, b):
    if a is NAN or b is NAN:
        return NAN
    if b == 0:
        raise Failure(INVALID_OPERATION if a == 0 else DIVISION_BY_ZERO)
    return EXTENDED.round(a / b)


def sqrt(value, report):
    """The calculators' square root of a double, correctly rounded to extended.

    Zero comes back unchanged; a negative argument is a domain error, reported through `report`,
    and gives the quiet NaN.
    """
    if value is NAN:
        return NAN
    if value == 0:
        return value
    if value < 0:
        report(DOMAIN_ERROR)
        return NAN
    num, den = value.numerator, value.denominator
    exponent = num.bit_length() - den.bit_length()
    if (num << max(0, -exponent)) < (den << max(0, exponent)):
        exponent -= 1
    # The root lies in [2^(exponent // 2), 2^(exponent // 2 + 1)); keep 64 bits of it.
    quantum = (exponent >> 1) - 63
    scaled = value / Fraction(4) ** quantum
    root = math.isqrt(math.floor(scaled))
    # A double's root is never exactly halfway between two extended values.
    if 4 * scaled > 4 * root * root + 4 * root + 1:
        root += 1
    return Fraction(root) * Fraction(2) ** quantum


# Correctly rounded extended powers of ten; beyond 10^4932 they overflow the format.
MAX_DECIMAL_SCALE = 4932
_power_cache = {}


def _extended_power_of_ten(power):
    if power not in _power_cache:
        _power_cache[power] = EXTENDED.round(Fraction(10 ** power))
    return _power_cache[power]


@functools.lru_cache(maxsize=4096)
def parse_field_number(text, separator="."):
    """Reads a field's text; returns its extended value or raises Failure(NOT_A_NUMBER)."""
    fail = Failure(NOT_A_NUMBER)
    pos, end = 0, len(text)
    while pos < end and text[pos] == " ":
        pos += 1
    negative = False
    if pos < end and text[pos] in "+-":
        negative = text[pos] == "-"
        pos += 1
    value = Fraction(0)
    consumed = False
    fraction_digits = 0

    def accumulate(digit):
        # Whole numbers below 2^64 are exact in extended, so no rounding is needed yet.
        if value.denominator == 1 and value.numerator < 1 << 60:
            return Fraction(value.numerator * 10 + digit)
        try:
            return EXTENDED.round(EXTENDED.round(value * 10) + digit)
        except Failure:
            raise fail from None

    while pos < end and "0" <= text[pos] <= "9":
        value = accumulate(ord(text[pos]) - 48)
        consumed = True
        pos += 1
    if text.startswith(separator, pos):
        consumed = True
        pos += len(separator)
        while pos < end and "0" <= text[pos] <= "9":
            value = accumulate(ord(text[pos]) - 48)
            fraction_digits += 1
            pos += 1
    if not consumed:
        raise fail
    exponent = 0
    if pos < end and text[pos] in "Ee":
        pos += 1
        exponent_negative = False
        if pos < end and text[pos] in "+-":
            exponent_negative = text[pos] == "-"
            pos += 1
        while pos < end and "0" <= text[pos] <= "9" and exponent < 500:
            exponent = exponent * 10 + ord(text[pos]) - 48
            pos += 1
        if exponent_negative:
            exponent = -exponent
    while pos < end and text[pos] == " ":
        pos += 1
    if pos != end:
        raise fail
    power = exponent - fraction_digits
    if abs(power) > MAX_DECIMAL_SCALE:
        raise fail
    try:
        if power > 0:
            value = EXTENDED.round(value * _extended_power_of_ten(power))
        elif power < 0:
            value = EXTENDED.round(value / _extended_power_of_ten(-power))
    except Failure:
        raise fail from None
    return -value if negative else value


def _round_half_even(value):
    whole, rest = divmod(value.numerator, value.denominator)
    if 2 * rest > value.denominator or (2 * rest == value.denominator and whole & 1):
        whole += 1
    return whole


def eighteen_digits(magnitude):
    """The 18 leading decimal digits of a positive value, rounded to nearest, ties to even.

    Returns the digits and the exponent E with value = 0.d1d2...d18 * 10^E.
    """
    exp10 = math.floor(math.log10(float(magnitude))) + 1
    while magnitude >= Fraction(10) ** exp10:
        exp10 += 1
    while magnitude < Fraction(10) ** (exp10 - 1):
        exp10 -= 1
    digits = _round_half_even(magnitude * Fraction(10) ** (18 - exp10))
    if digits == 10 ** 18:
        digits //= 10
        exp10 += 1
    return str(digits), exp10


def format_field_number(value, separator="."):
    """A double's text in the general format with 15 significant digits."""
    if value is NAN:
        return "NAN"
    if value == 0:
        return "0"
    text18, exp10 = eighteen_digits(abs(value))
    head = int(text18[:15])
    if text18[15] >= "5":
        head += 1
        if head == 10 ** 15:
            head //= 10
            exp10 += 1
    digits = str(head).rstrip("0")
    sign = "-" if value < 0 else ""
    if -3 <= exp10 <= 15:
        if exp10 <= 0:
            return sign + "0" + separator + "0" * -exp10 + digits
        whole = digits[:exp10].ljust(exp10, "0")
        rest = digits[exp10:]
        return sign + whole + (separator + rest if rest else "")
    text = sign + digits[0]
    if len(digits) > 1:
        text += separator + digits[1:]
    return text + "E" + str(exp10 - 1)


class Sheet:
    """The thirty field texts and the three calculators, reporting like flyback-calc."""

    def __init__(self, separator="."):
        self.separator = separator
        self.texts = dict(INITIAL_TEXTS)
        self.errors = []   # the lines flyback-calc writes on stderr

    def reset(self):
        for field in FIELDS:
            self.texts[field] = "0"

    def read(self, field):
        try:
            return to_double(parse_field_number(self.texts[field], self.separator))
        except Failure as failure:
            raise ReadFailure(field, failure.why) from None

    def write(self, field, value):
        self.texts[field] = format_field_number(to_double(value), self.separator)

    def sqrt(self, value):
        return sqrt(value, self.errors.append)

    def _run(self, operation, steps):
        """Runs (step, written field, body) blocks until one fails."""
        for step, writes, body in steps:
            try:
                body()
            except ReadFailure as failure:
                self.errors.append(f"{operation}: stopped at step {step}, reading "
                                   f"{failure.field}: {failure.why}")
                return
            except Failure as failure:
                self.errors.append(f"{operation}: stopped at step {step}, writing "
                                   f"{writes}: {failure.why}")
                return

    def design(self):
        r = self.read

        def step1():
            acv_min = r("ACVmin")
            self.write("DCVmin", mul(acv_min, C_1_1))

        def step2():
            acv_max = r("ACVmax")
            self.write("DCVmax", mul(acv_max, C_1_4))

        def step3():
            dcv_min, vo, vf, dmax = r("DCVmin"), r("Vo"), r("Vf"), r("Dmax")
            left = div(dcv_min, add(vo, vf))
            right = div(dmax, sub(Fraction(1), dmax))
            self.write("n", mul(left, right))

        def step4():
            vo, io, efficiency = r("Vo"), r("Io"), r("efficiency")
            self.write("Pin", div(mul(vo, io), efficiency))

        def step5():
            f = r("f")
            self.write("T", div(Fraction(1), mul(f, Fraction(1000))))

        def step6():
            dcv_min, t, dmax, bm, ae = r("DCVmin"), r("T"), r("Dmax"), r("Bm"), r("Ae")
            top = mul(mul(mul(Fraction(10000), dcv_min), dmax), t)
            self.write("Np", div(top, mul(bm, ae)))

        def step7():
            pin, dcv_min = r("Pin"), r("DCVmin")
            quarter = to_double(mul(div(pin, dcv_min), Fraction(1, 4)))
            self.write("Dp", mul(self.sqrt(quarter), C_1_13))

        def step8():
            np_, n = r("Np"), r("n")
            self.write("Ns", div(np_, n))

        def step9():
            io = r("Io")
            quarter = to_double(mul(io, Fraction(1, 4)))
            self.write("Ds", mul(self.sqrt(quarter), C_1_13))

        def step10():
            dcv_min, n, vo, t, pin = r("DCVmin"), r("n"), r("Vo"), r("T"), r("Pin")

            def v():
                return div(mul(mul(dcv_min, n), vo), add(mul(n, vo), dcv_min))

            top = mul(mul(mul(v(), v()), t), Fraction(1000))
            self.write("Lp", div(top, mul(Fraction(2), pin)))

        self._run("design", [
            (1, "DCVmin", step1), (2, "DCVmax", step2), (3, "n", step3), (4, "Pin", step4),
            (5, "T", step5), (6, "Np", step6), (7, "Dp", step7), (8, "Ns", step8),
            (9, "Ds", step9), (10, "Lp", step10),
        ])

    def wire(self):
        held = {}

        def step1():
            held["x1"], held["d1"], held["x2"] = self.read("X1"), self.read("D1"), self.read("X2")

        def step2():
            x1, d1, x2 = held["x1"], held["d1"], held["x2"]
            half = Fraction(1, 2)
            square = mul(mul(d1, half), mul(d1, half))
            held["a"] = div(mul(mul(square, C_PI), x1), x2)

        def step3():
            held["q"] = to_double(div(held["a"], C_PI))

        def step4():
            self.write("D2", mul(self.sqrt(held["q"]), Fraction(2)))

        self._run("wire", [(1, "D2", step1), (2, "D2", step2), (3, "D2", step3),
                           (4, "D2", step4)])

    def winding(self):
        held = {}

        def step1():
            for name in ("Np2", "Ns2", "Nf2", "Lp2"):
                held[name] = self.read(name)

        def scaled(turns):
            np2, lp2 = held["Np2"], held["Lp2"]
            return div(lp2, mul(div(np2, turns), div(np2, turns)))

        def step2():
            self.write("Ls2", scaled(held["Ns2"]))

        def step3():
            self.write("Lf2", scaled(held["Nf2"]))

        self._run("winding", [(1, "Ls2", step1), (2, "Ls2", step2), (3, "Lf2", step3)])

    def run_item(self, item):
        """Runs one flyback-calc item: NAME=TEXT, reset, design, wire or winding."""
        name, equals, text = item.partition("=")
        if equals:
            if name not in self.texts:
                raise ValueError(f"no field {name!r}")
            self.texts[name] = text
        elif item in ("reset", "design", "wire", "winding"):
            getattr(self, item)()
        else:
            raise ValueError(f"unknown item {item!r}")

    def stdout(self):
        return "".join(f"{field}={self.texts[field]}\n" for field in FIELDS)

    def stderr(self):
        return "".join(line + "\n" for line in self.errors)


def run_items(items, separator="."):
    """The (stdout, stderr) that flyback-calc should print for these items."""
    sheet = Sheet(separator)
    for item in items:
        sheet.run_item(item)
    return sheet.stdout(), sheet.stderr()
