#!/usr/bin/env python3
"""Writes vorn/builtins/two_over_pi.inc: the bits of 2/pi that the large-argument
reduction of sin, cos, tan and cot reads, as .long rows for vorn/builtins/trig.S.

Limb i holds bits 32i to 32i+31 of the table, most significant first. Bits
0 to 62 are zero padding and bit 63 is the units bit (0), so bit 63 + k is
the k-th bit of 2/pi after the binary point. 520 limbs cover every exponent
of an x87 extended value. pi comes from Machin's formula in integers, with
guard bits well beyond the last bit written.

    python3 scripts/two_over_pi.py > vorn/builtins/two_over_pi.inc
"""

LIMBS = 520
BITS = 32 * LIMBS
GUARD = 256
PRECISION = BITS + GUARD


def arctan_inverse(n, bits):
    """floor(atan(1/n) * 2^bits), up to a few units of the last place."""
    one = 1 << bits
    term = one // n
    total, k, sign = 0, 1, 1
    n2 = n * n
    while term:
        total += sign * (term // k)
        term //= n2
        k += 2
        sign = -sign
    return total


def main():
    pi = 16 * arctan_inverse(5, PRECISION) - 4 * arctan_inverse(239, PRECISION)
    # table = floor(2/pi * 2^(BITS - 64)), an integer of BITS - 64 bits
    table = (2 << (BITS - 64 + PRECISION)) // pi
    print("/* The bits of 2/pi, written by scripts/two_over_pi.py; do not edit. */")
    for row in range(0, LIMBS, 4):
        limbs = []
        for i in range(row, min(row + 4, LIMBS)):
            limbs.append("0x%08X" % ((table >> (BITS - 32 - 32 * i)) & 0xFFFFFFFF))
        print("        .long   " + ", ".join(limbs))


if __name__ == "__main__":
    main()
