#!/usr/bin/env python3
"""Writes vorn/builtins/tan_kernel.inc: the coefficients of D(z) = Ps(z) - Pc(z),
the difference of the sine and cosine kernels in vorn/builtins/trig_kernels.inc
(sin r = r + r z Ps(z), cos r = 1 + z Pc(z), z = r^2), through which tan and
cot keep their digits:

    tan r = r + r z D / cos r,      cot r = 1/r - z D / sin r.

Taken exactly from the kernels' doubles (their pairs summed as written) and
rounded again to the same layout: the four highest coefficients and the fifth
as doubles, the last three as pairs of doubles (high, low) that the x87 sums
in 64 bits. Run it again whenever scripts/trig_kernels.sollya changes them:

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


def main():
    text = open(KERNELS).read()
    sine = coefficients(quads_after(text, "vorn_sin_kernel"))
    cosine = coefficients(quads_after(text, "vorn_cos_kernel"))
    print("/* The coefficients of D = Ps - Pc, the sine kernel less the cosine")
    print("   kernel, written by scripts/tan_kernel.py; do not edit. */")
    print()
    print("vorn_tan_kernel:")
    for i, (s, c) in enumerate(zip(sine, cosine)):
        d = s - c
        print("# z^%d%s" % (len(sine) - 1 - i, ", high and low" if i >= SINGLES else ""))
        high = nearest_double(d)
        print("        .quad   " + hex_of(high))
        if i >= SINGLES:
            print("        .quad   " + hex_of(nearest_double(d - high)))


if __name__ == "__main__":
    main()
