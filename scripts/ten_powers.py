#!/usr/bin/env python3
"""Writes vorn/builtins/ten_powers.inc: 10^n for n from -350 to 350 as x87 extended
values, the table through which exp10 of an integer is correct. Each value
is rounded to odd at 64 bits (the significand truncated, its last bit set
where anything was cut off): exact where 10^n has 64 bits or fewer, and
rounded again to a double, the correctly rounded double, even where 10^n
lies within 2^-64 of a midpoint between two doubles, as 10^126 does. Each
entry is ten bytes: the significand, then the biased exponent, as the unit
stores them.

    python3 scripts/ten_powers.py > vorn/builtins/ten_powers.inc
"""

from fractions import Fraction

LOW, HIGH = -350, 350
BIAS = 16383


def extended(value):
    """(significand, biased exponent) of value > 0 rounded to odd at 64 bits."""
    e = value.numerator.bit_length() - value.denominator.bit_length()
    # 2^e <= value < 2^(e+1), adjusting for the estimate being one off
    if Fraction(2) ** e > value:
        e -= 1
    if Fraction(2) ** (e + 1) <= value:
        e += 1
    scaled = value / Fraction(2) ** (e - 63)  # in [2^63, 2^64)
    whole, rest = divmod(scaled.numerator, scaled.denominator)
    if rest:
        whole |= 1
    return whole, e + BIAS


def main():
    print("/* 10^n rounded to odd at 64 bits for n from %d to %d, written by" % (LOW, HIGH))
    print("   scripts/ten_powers.py; do not edit. */")
    for n in range(LOW, HIGH + 1):
        significand, exponent = extended(Fraction(10) ** n)
        print("        .quad   0x%016x" % significand)
        print("        .short  0x%04x                  # 10^%d" % (exponent, n))


if __name__ == "__main__":
    main()
