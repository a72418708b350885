# The built-ins of a few instructions: sqrt, sqr, abs, neg, sign, round,
# trunc, floor, ceil, frac, recip, deg, rad, min and max.

#include "vorn/builtins/shared.inc"

        .text

# Rounds ST0 to an integer with the rounding control in eax (bits 10-11),
# the caller's control word restored afterwards.       x
# In ST0 x, eax the rounding control; out ST0; no x87 register beyond x;
# edx and flags changed.
        .globl  vorn_round_with
vorn_round_with:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fnstcw  word ptr [rsp]          # the caller's control word
        movzx   edx, word ptr [rsp]
        and     edx, 0xF3FF             # rounding control cleared
        or      edx, eax
        mov     dword ptr [rsp+4], edx
        fldcw   word ptr [rsp+4]
        frndint                         # n
        fldcw   word ptr [rsp]
        pop     rcx
        pop     rcx
        ret

        .globl  vorn_sqrt
vorn_sqrt:                              # x
        fsqrt                           # sqrt x       invalid below 0
        ret

        .globl  vorn_sqr
vorn_sqr:                               # x
        fmul    st, st(0)               # x*x
        ret

        .globl  vorn_abs
vorn_abs:                               # x
        fabs                            # |x|
        ret

        .globl  vorn_neg
vorn_neg:                               # x
        fchs                            # -x
        ret

        .globl  vorn_sign
vorn_sign:                              # x
        fldz                            # 0 x
        fucomip st, st(1)               # x            flags: 0 against x
        je      1f                      # zero keeps its sign
        fstp    st(0)                   # (empty)
        fld1                            # 1
        jb      1f                      # 0 < x
        fchs                            # -1
1:      ret

        .globl  vorn_round
vorn_round:                             # x
        frndint                         # x rounded by the control word (nearest even)
        ret

        .globl  vorn_trunc
vorn_trunc:                             # x
        mov     eax, 0x0C00             # toward zero
        jmp     vorn_round_with

        .globl  vorn_floor
vorn_floor:                             # x
        mov     eax, 0x0400             # down
        jmp     vorn_round_with

        .globl  vorn_ceil
vorn_ceil:                              # x
        mov     eax, 0x0800             # up
        jmp     vorn_round_with

        .globl  vorn_frac
vorn_frac:                              # x
        fld     st(0)                   # x x
        call    vorn_trunc              # trunc(x) x
        fsubp   st(1), st               # x - trunc(x)
        ret

        .globl  vorn_recip
vorn_recip:                             # x
        fld1                            # 1 x
        fdivrp  st(1), st               # 1/x
        ret

# By the factors 180/pi and pi/180, so that only a result beyond the unit's
# range overflows.
        .globl  vorn_deg
vorn_deg:                               # x
        fldpi                           # pi x
        push    180
        fidivr  dword ptr [rsp]         # 180/pi x
        pop     rcx
        fmulp   st(1), st               # 180x/pi
        ret

        .globl  vorn_rad
vorn_rad:                               # x
        fldpi                           # pi x
        push    180
        fidiv   dword ptr [rsp]         # pi/180 x
        pop     rcx
        fmulp   st(1), st               # pi*x/180
        ret

        .globl  vorn_min
vorn_min:                               # b a
        fucomi  st, st(1)               # b a          flags: b against a
        jb      1f
        fstp    st(0)                   # a
        ret
1:      fstp    st(1)                   # b
        ret

        .globl  vorn_max
vorn_max:                               # b a
        fucomi  st, st(1)               # b a          flags: b against a
        ja      1f
        fstp    st(0)                   # a
        ret
1:      fstp    st(1)                   # b
        ret

        .section .note.GNU-stack, "", @progbits
