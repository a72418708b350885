#!/usr/bin/env python3
"""Writes vorn/builtins/tan_kernel.inc: the polynomials through which tan and cot
keep their digits, derived from the sine and cosine kernels of
vorn/builtins/trig_kernels.inc (sin r = r + r z Ps(z), cos r = 1 + z Pc(z),
z = r^2). With D = Ps - Pc, whose constant term is 1/3 to 2^-77 (printed),

    tan r = r + r^3/3 + r z^2 E(z) / cos r,     E = (D - 1/3)/z - Pc/3,
    cot r = 1/r - r/3 - r z F(z) / (sin r / r), F = (D - 1/3)/z - Ps/3,

since tan r = r + r z D / cos r and cot r = 1/r - z D / sin r, and
D - cos r / 3 = z E, D - (sin r / r) / 3 = z F but for D's constant term less
1/3, which the routines leave out: it moves the result by less than 2^-76 of
itself. The last terms are a twentieth and a hundredth of the result at
most, so that their roundings hardly reach it.

Taken exactly from the kernels' doubles (their pairs summed as written) and
rounded again to the same layout: the four highest coefficients and the fifth
as doubles, the last three as pairs of doubles (high, low) that the x87 sums
in 64 bits. vorn_tan_kernel holds E and a copy of the cosine kernel,
vorn_cot_kernel (right after it) F and a copy of the sine kernel, so that one
register names either form's pair. Run it again whenever
scripts/trig_kernels.sollya changes the kernels:

    python3 scripts/tan_kernel.py > vorn/builtins/tan_kernel.inc
"""

import os
import re
import struct
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
KERNELS = os.path.join(HERE, "..", "vorn", "builtins", "trig_kernels.inc")
SINGLES, PAIRS = 5, 3  # the layout of a kernel: five doubles, then three pairs


def quads_after(text, label):
    """The .quad values from label to the next label, as Fractions."""
    body = text.split(label + ":", 1)[1]
    body = re.split(r"\n\w+:", body, 1)[0]
    values = re.findall(r"\.quad\s+0x([0-9a-fA-F]+)", body)
    return [Fraction(struct.unpack("<d", struct.pack("<Q", int(v, 16)))[0]) for v in values]


def coefficients(quads):
    """The kernel's coefficients from the highest degree down, pairs summed."""
    assert len(quads) == SINGLES + 2 * PAIRS
    pairs = [quads[SINGLES + 2 * i] + quads[SINGLES + 2 * i + 1] for i in range(PAIRS)]
    return quads[:SINGLES] + pairs


def nearest_double(value):
    return Fraction(float(value))  # float() of a Fraction rounds to nearest


def hex_of(value):
    return "0x%016x" % struct.unpack("<Q", struct.pack("<d", float(value)))[0]


def shifted_less_third(difference, kernel):
    """(D - D(0))/z - kernel/3, from the highest degree down: D's coefficients
    moved one degree down, the kernel's thirds taken off."""
    shifted = [Fraction(0)] + difference[:-1]
    return [d - k / 3 for d, k in zip(shifted, kernel)]


def emit(label, coefficients, label_it=True):
    print(label + ":" if label_it else label)
    for i, value in enumerate(coefficients):
        print("# z^%d%s" % (len(coefficients) - 1 - i, ", high and low" if i >= SINGLES else ""))
        high = nearest_double(value)
        print("        .quad   " + hex_of(high))
        if i >= SINGLES:
            print("        .quad   " + hex_of(nearest_double(value - high)))


def main():
    text = open(KERNELS).read()
    sine = coefficients(quads_after(text, "vorn_sin_kernel"))
    cosine = coefficients(quads_after(text, "vorn_cos_kernel"))
    difference = [s - c for s, c in zip(sine, cosine)]
    rest = difference[-1] - Fraction(1, 3)
    assert abs(rest) < Fraction(1, 2**77)
    print("/* The coefficients of E and F, through which tan and cot keep their")
    print("   digits, written by scripts/tan_kernel.py; do not edit. D's constant")
    print("   term is 1/3 %s 2^%d. */" % ("+" if rest >= 0 else "-",
                                          abs(rest).numerator.bit_length() - abs(rest).denominator.bit_length()))
    print()
    print("# For each form a block of two tables, the second the kernel its")
    print("# denominator takes (a copy of it), the cotangent's block right after.")
    emit("vorn_tan_kernel", shifted_less_third(difference, cosine))
    emit("# the cosine kernel", cosine, label_it=False)
    print("        .globl  vorn_cot_kernel")
    emit("vorn_cot_kernel", shifted_less_third(difference, sine))
    emit("# the sine kernel", sine, label_it=False)


if __name__ == "__main__":
    main()
