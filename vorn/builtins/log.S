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
# from log1p_tail. The last addition rounds to 53 bits by the precision
# control: for x = 1 + k 2^-52, w - w^2/2 is often a midpoint between two
# doubles and the rest of the series too small for 64 bits to hold, so a
# sum rounded to 64 bits and then to a double would be wrong one time in a
# hundred; the tail rounded to 64 bits keeps it.
#   [rsp]  the caller's control word; [rsp+4] it with 53-bit precision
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
        push    rax                     # 8 bytes at [rsp]
        log1p_tail 0                    # t w          t = ln(1+w) - w
        fnstcw  word ptr [rsp]          # the caller's control word
        movzx   eax, word ptr [rsp]
        and     eax, 0xFCFF             # precision control cleared
        or      eax, 0x0200             # 53 bits
        mov     dword ptr [rsp+4], eax
        fldcw   word ptr [rsp+4]
        faddp   st(1), st               # ln(1+w)      rounded once, to 53 bits
        fldcw   word ptr [rsp]
        pop     rcx
        pop     rcx
        ret

# log10 x, and exactly n where x is 10^n for n from 0 to 22 (the powers of
# 10 that are doubles): a result within 2^-58 of such an integer comes from
# no other double, and the product below may miss it by an ulp.
        .globl  vorn_log10
vorn_log10:                             # x
        fldlg2                          # lg2 x
        fxch    st(1)                   # x lg2
        fyl2x                           # l            l = lg2*log2(x)
        push    rax
        push    rax                     # 8 bytes at [rsp]
        mov     dword ptr [rsp], kSingleTwentyTwoAndAHalf
        fcom    dword ptr [rsp]         # l            C0 alone: l below 22.5
        fnstsw  ax
        and     ah, 0x45                # C3, C2, C0
        cmp     ah, 1
        jne     1f                      # l >= 22.5, or not a number
        mov     dword ptr [rsp], kSingleMinusHalf
        fcom    dword ptr [rsp]         # l            none: l above -0.5
        fnstsw  ax
        test    ah, 0x45
        jnz     1f                      # l <= -0.5, an infinity among them
        fld     st(0)                   # l l
        frndint                         # n l          n = nearest integer
        fsub    st, st(1)               # n-l l
        fabs                            # |n-l| l
        mov     dword ptr [rsp], kSingle2ToMinus58
        fcomp   dword ptr [rsp]         # l            C0: |n-l| below 2^-58
        fnstsw  ax
        test    ah, 1
        jz      1f                      # not next to an integer
        fld     st(0)                   # l l
        frndint                         # n l
        fstp    st(1)                   # n
1:      pop     rcx
        pop     rcx
        ret

        .globl  vorn_log2
vorn_log2:                              # x
        fld1                            # 1 x
        fxch    st(1)                   # x 1
        fyl2x                           # log2(x)
        ret

        .section .note.GNU-stack, "", @progbits
