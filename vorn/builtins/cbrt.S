# cbrt: a start from a polynomial, Newton steps, the exact-cube test.

#include "vorn/builtins/shared.inc"

        .text

# From E in edx: q = floor(E/3) at [rsp] and in eax, 3q in ecx, and in edx
# r = E - 3q's row of vorn_cbrt_rows in quadwords.
.macro  floor_third
        lea     eax, [rdx + 24576]      # E + 3*8192, positive
        imul    eax, eax, 43691
        shr     eax, 17                 # floor((E + 24576)/3)
        sub     eax, 8192               # q = floor(E/3)
        mov     dword ptr [rsp], eax
        lea     ecx, [rax + 2*rax]      # 3q
        sub     edx, ecx                # r = E - 3q
        add     edx, edx                # r's row in quadwords
.endm

# In the double range, 2^-1021 <= a < 2^1022, E and m come from ah, a rounded
# to a double: m = ah 2^-E, 1 <= m < 2, and y = a 2^-3q exactly (a little
# below 1 where ah was rounded up to a power of 2: the steps need no more).
# Out ST0 y, xmm0 m, edx r's row, [rsp] q.                       a
.macro  split_double
        fst     qword ptr [rsp+8]       # a            ah
        movq    xmm0, qword ptr [rsp+8]
        pand    xmm0, xmmword ptr [vorn_double_bits + 48]  # xmm0: ah's bits after the point
        por     xmm0, xmmword ptr [vorn_double_bits]       # xmm0: m
        mov     edx, dword ptr [rsp+12] # ah's high half
        shr     edx, 20
        sub     edx, 1023               # E
        floor_third
        neg     ecx
        add     ecx, 1023               # 1023 - 3q: the biased exponent of 2^-3q
        movd    xmm1, ecx
        psllq   xmm1, 52                # xmm1: 2^-3q
        movsd   qword ptr [rsp+16], xmm1
        fmul    qword ptr [rsp+16]      # y            y = a 2^-3q = m 2^r, exact
.endm

# Any finite a > 0, through fxtract: for a beyond a double's exponents.
.macro  take_apart
        fxtract                         # m E
        fxch    st(1)                   # E m
        fistp   dword ptr [rsp]         # m
        mov     edx, dword ptr [rsp]    # E
        floor_third
        fst     qword ptr [rsp+8]       # m
        fmul    qword ptr [8*rdx + vorn_cbrt_rows]  # y      y = m 2^r, exact
        movsd   xmm0, qword ptr [rsp+8] # xmm0: m
.endm

# cbrt x, and exactly d where x is the cube of a double d. With
# |x| = m 2^(3q + r), 1 <= m < 2, r in {0, 1, 2}: cbrt |x| = c 2^q for
# c = cbrt y, y = m 2^r (exact). The SSE unit starts c from a polynomial in
# m times 2^(r/3) (2^-22, vorn_cbrt_start) and takes one Newton step,
# (2c + y/c^2)/3, to 2^-44; the x87 takes the last, c - (c^3 - y)/(3c^2),
# to its own precision. Then d, c rounded to a double: where d^3 is y, d is
# the root. No step leaves [1, 8): nothing overflows before the scaling.
# E and m come from the bits of |x| rounded to a double (split_double; a
# double's denormals scaled by 2^192 first), through fxtract only beyond a
# double's exponents; the result's sign and 2^q are one multiplication.
#   [rsp] q   [rsp+4] the sign (C1)   [rsp+8] ah or m, c, d, +-2^q
#   [rsp+16] 2^-3q, 3c^2
        .globl  vorn_cbrt
vorn_cbrt:                              # x
        fxam                            # x            C1: the sign; C0: infinity or NaN
        fnstsw  ax
        test    ah, 1
        jnz     4f                      # an infinity or a NaN is its own root
        fldz                            # 0 x
        fucomip st, st(1)               # x            flags: 0 against x
        je      4f                      # so is a zero
        .rept   6
        push    rax                     # 24 bytes at [rsp] in either mode
        .endr
        and     eax, 0x0200             # C1
        shr     eax, 8                  # 2 where x < 0
        mov     dword ptr [rsp+4], eax
        fabs                            # a
        fld     qword ptr [vorn_double_bits + 64]  # 2^1022 a
        fucomip st, st(1)               # a            flags: 2^1022 against a
        jbe     .Lcbrt_wide             # a >= 2^1022
        fld     qword ptr [vorn_double_bits + 72]  # 2^-1021 a
        fucomip st, st(1)               # a            flags: 2^-1021 against a
        ja      .Lcbrt_small            # a < 2^-1021
        split_double                    # y
        jmp     .Lcbrt_start
.Lcbrt_small:                           # a
        fmul    dword ptr [vorn_double_bits + 84]  # a*2^96
        fmul    dword ptr [vorn_double_bits + 84]  # a'         a' = a 2^192, exact
        fld     qword ptr [vorn_double_bits + 72]  # 2^-1021 a'
        fucomip st, st(1)               # a'           flags: 2^-1021 against a'
        ja      1f                      # a' < 2^-1021: beyond a double's exponents
        split_double                    # y
        jmp     2f
1:      take_apart                      # y
2:      sub     dword ptr [rsp], 64     # q            less 64: 2^192 = 2^(3*64)
        jmp     .Lcbrt_start
.Lcbrt_wide:                            # a            a >= 2^1022
        take_apart                      # y
.Lcbrt_start:                           # y            xmm0: m, edx: r's row
        movsd   xmm1, qword ptr [vorn_cbrt_start]   # xmm1: p
        .irp    k, 1, 2, 3, 4, 5, 6
        mulsd   xmm1, xmm0
        addsd   xmm1, qword ptr [vorn_cbrt_start + 8*\k]  # xmm1: p = p*m + next
        .endr
        mulsd   xmm1, qword ptr [8*rdx + vorn_cbrt_rows + 8]  # xmm1: c  the start
        mulsd   xmm0, qword ptr [8*rdx + vorn_cbrt_rows]      # xmm0: y
        movapd  xmm2, xmm1
        mulsd   xmm2, xmm1              # xmm2: c^2
        divsd   xmm0, xmm2              # xmm0: y/c^2
        addsd   xmm1, xmm1              # xmm1: 2c
        addsd   xmm1, xmm0              # xmm1: 2c + y/c^2
        mulsd   xmm1, qword ptr [vorn_cbrt_thirds]      # xmm1: c    to 2^-44
        movapd  xmm2, xmm1
        mulsd   xmm2, xmm1
        mulsd   xmm2, qword ptr [vorn_cbrt_thirds + 8]  # xmm2: 3c^2
        movsd   qword ptr [rsp+8], xmm1
        movsd   qword ptr [rsp+16], xmm2
        fld     qword ptr [rsp+8]       # c y
        fld     st(0)                   # c c y
        fmul    st, st(0)               # c^2 c y
        fmul    st, st(1)               # c^3 c y
        fsub    st, st(2)               # c^3-y c y
        fdiv    qword ptr [rsp+16]      # e c y        e = (c^3 - y)/(3c^2)
        fsubp   st(1), st               # c y          c = c - e
        fst     qword ptr [rsp+8]       # c y          d = c to a double
        fld     qword ptr [rsp+8]       # d c y
        fmul    qword ptr [rsp+8]       # d^2 c y
        fmul    qword ptr [rsp+8]       # d^3 c y
        fucomip st, st(2)               # c y          flags: d^3 against y
        fstp    st(1)                   # c
        jne     1f
        fstp    st(0)                   # (empty)
        fld     qword ptr [rsp+8]       # d            the exact root
1:      mov     eax, dword ptr [rsp]    # q
        mov     edx, dword ptr [rsp+4]  # 2 where x < 0
        lea     ecx, [rax + 126]
        cmp     ecx, 251
        ja      2f                      # |q| beyond a single's exponents
        add     eax, 127
        shl     eax, 23
        shl     edx, 30                 # the sign bit of a single
        or      eax, edx
        movd    xmm0, eax               # xmm0: +-2^q as a single
        movq    qword ptr [rsp], xmm0   # x's sign and scale at once, in all 8 bytes
                                        # that the pops read back
        fmul    dword ptr [rsp]         # cbrt x
        jmp     3f
2:      lea     ecx, [rax + 1022]
        cmp     ecx, 2044
        ja      5f                      # |q| beyond a double's exponents
        add     eax, 1023
        shl     edx, 10                 # the sign bit of a double, 52 places down
        or      eax, edx
        movd    xmm0, eax               # xmm0: +-2^q as a single
        psllq   xmm0, 52                # xmm0: +-2^q
        movsd   qword ptr [rsp+8], xmm0
        fmul    qword ptr [rsp+8]       # cbrt x
        jmp     3f
5:      fild    dword ptr [rsp]         # q c
        fxch    st(1)                   # c q
        fscale                          # c*2^q q
        fstp    st(1)                   # cbrt |x|
        fmul    dword ptr [4*rdx + vorn_quadrant_signs]  # cbrt x
3:      .rept   6
        pop     rcx
        .endr
4:      ret

        .section .note.GNU-stack, "", @progbits
