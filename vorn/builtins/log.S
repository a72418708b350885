# ln, log2 and log10, and ln(1 + w) for the inverse hyperbolic functions.

#include "vorn/builtins/shared.inc"

        .text

# ln(1 + w), accurate near 0.                          w
# In ST0 w, out ST0 ln(1 + w); two x87 registers beyond w; flags changed.
        .globl  vorn_log1p
vorn_log1p:
        fldlg2                          # lg2 w
        fmul    st, st(0)               # c w          c = 0.0906, inside fyl2xp1's range
        fld     st(1)                   # w c w
        fabs                            # |w| c w
        fucomip st, st(1)               # c w          flags: |w| against c
        fstp    st(0)                   # w
        jae     1f                      # |w| >= c: through 1 + w
        fldln2                          # ln2 w
        fxch    st(1)                   # w ln2
        fyl2xp1                         # ln2*log2(w+1)
        ret
1:      fld1                            # 1 w
        faddp   st(1), st               # 1+w
        fldln2                          # ln2 1+w
        fxch    st(1)                   # 1+w ln2
        fyl2x                           # ln2*log2(1+w)
        ret

# ln x: from the unit's log2 (fyl2x), but within 2^-6 of 1 from a
# polynomial of our own: ln(1 + w) = w + t for w = x - 1 (exact there), t
# from log1p_tail. The last addition is rounded to odd at 64 bits (toward
# zero, then the last bit set where that was inexact): the value the routine
# goes on with keeps 64 bits, within an ulp of them, and the double it is
# stored as is still the correctly rounded one. For x = 1 + k 2^-52,
# w - w^2/2 often lies on a midpoint between two doubles with the rest of
# the series too small for 64 bits to hold, so a sum rounded to nearest at
# 64 bits would then be rounded the wrong way one time in a hundred.
#   [rsp] the sum's ten bytes, [rsp+12] the caller's control word, [rsp+14]
#   it rounding toward zero
        .globl  vorn_ln
vorn_ln:                                # x
        fld1                            # 1 x
        fsubr   st, st(1)               # w x          w = x - 1
        fabs                            # |w| x
        fcomp   dword ptr [vorn_ln_near_one]  # x      C0 alone: |w| below 2^-6
        fnstsw  ax
        and     ah, 0x45                # C3, C2, C0
        cmp     ah, 1
        je      1f
        fldln2                          # ln2 x
        fxch    st(1)                   # x ln2
        fyl2x                           # ln2*log2(x)  invalid below 0, division by zero at 0
        ret
1:      fld1                            # 1 x
        fsubp   st(1), st               # w
        push    rax
        push    rax
        push    rax
        push    rax                     # 16 bytes at [rsp]
        log1p_tail 0                    # t w          t = ln(1+w) - w
        fnstcw  word ptr [rsp+12]       # the caller's control word
        movzx   eax, word ptr [rsp+12]
        or      eax, 0x0C00             # rounding toward zero
        mov     word ptr [rsp+14], ax
        fldcw   word ptr [rsp+14]
        fld     st(1)                   # w t w
        fadd    st, st(1)               # s t w        s = w + t toward zero
        fldcw   word ptr [rsp+12]
        fsub    st(2), st               # s t w-s      exact: s within 2^-7 |w| of w
        fxch    st(1)                   # t s w-s
        faddp   st(2), st               # s r          r = t + w - s: 0 only where s is exact
        fxch    st(1)                   # r s
        ftst                            # r s          C3: r is 0
        fnstsw  ax
        fstp    st(0)                   # s
        test    ah, 0x40
        jnz     2f                      # exact
        fstp    tbyte ptr [rsp]         # (empty)
        or      byte ptr [rsp], 1       # the last bit of the significand set
        fld     tbyte ptr [rsp]         # ln(1+w)
2:      pop     rcx
        pop     rcx
        pop     rcx
        pop     rcx
        ret

# log10 x, and exactly n where x is 10^n for n from 0 to 27 (the powers of
# 10 that 64 bits hold: 1e22*10 is 10^23 in the unit), which the product
# below may miss by an ulp. Only x itself decides: an argument of 64 bits may
# lie as close to 10^n as 2^-63 relative (1 + 2^-60 is one), and its
# logarithm is then no integer.
        .globl  vorn_log10
vorn_log10:                             # x
        fld     st(0)                   # x x
        fldlg2                          # lg2 x x
        fxch    st(1)                   # x lg2 x
        fyl2x                           # l x          l = lg2*log2(x)
        push    rax
        push    rax                     # 8 bytes at [rsp]
        mov     dword ptr [rsp], kSingleTwentySevenAndAHalf
        fcom    dword ptr [rsp]         # l x          C0 alone: l below 27.5
        fnstsw  ax
        and     ah, 0x45                # C3, C2, C0
        cmp     ah, 1
        jne     1f                      # l >= 27.5, or not a number
        mov     dword ptr [rsp], kSingleMinusHalf
        fcom    dword ptr [rsp]         # l x          none: l above -0.5
        fnstsw  ax
        test    ah, 0x45
        jnz     1f                      # l <= -0.5, an infinity among them
        fld     st(0)                   # l l x
        frndint                         # n l x        n = nearest integer, 0 to 27
        fistp   dword ptr [rsp]         # l x
        mov     eax, dword ptr [rsp]    # n
        add     eax, kTenPowersBelowZero   # the row of 10^n
        lea     eax, [rax + 4*rax]      # 5 times the row: ten bytes a row
        fld     tbyte ptr [2*rax + vorn_ten_powers]  # 10^n l x   exact for n <= 27
        fucomip st, st(2)               # l x          flags: 10^n against x
        jne     1f                      # x is not 10^n
        jp      1f
        fstp    st(0)                   # x
        fild    dword ptr [rsp]         # n x
1:      fstp    st(1)                   # l, or n where x = 10^n
        pop     rcx
        pop     rcx
        ret

        .globl  vorn_log2
vorn_log2:                              # x
        fld1                            # 1 x
        fxch    st(1)                   # x 1
        fyl2x                           # log2(x)
        ret

        .section .note.GNU-stack, "", @progbits
