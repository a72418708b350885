# sinh, cosh, tanh, asinh, acosh and atanh, built on the exp and log
# families' helpers.

#include "vorn/builtins/shared.inc"

        .text

# On |x|: for x far below 0, e^x - 1 rounds to -1 and u/(u+1) would divide
# by zero (or lose every digit just above that). (e^|x| - e^-|x|)/2 is
# taken from u = e^|x| - 1 as u - u^2/(2(u+1)) below u = 1: near 0 the
# second term is u/2 times u, so its roundings hardly reach the result,
# which keeps u's own accuracy and one rounding more; and from u = 1 on as
# (u + u/(u+1))/2, where the second term is the smaller.
        .globl  vorn_sinh
vorn_sinh:                              # x
        fxam                            # C1 = sign of x
        fnstsw  ax
        mov     edx, eax                # the sign kept in dh (bit 1) to the end
        fabs                            # |x|
        fld     dword ptr [vorn_hyperbolic_bounds]  # 32 |x|
        fucomip st, st(1)               # |x|          flags: 32 against |x|
        ja      2f                      # |x| < 32
        call    vorn_half_exp           # sinh |x|     (e^-|x| is below its last bit)
        jmp     1f
2:      xor     ecx, ecx                # |x| >= 0
        call    vorn_expm1              # u            u = e^|x| - 1
        fld1                            # 1 u
        fucomi  st, st(1)               # 1 u          flags: 1 against u
        jbe     4f                      # u >= 1
        fmul    st, st(1)               # u u          (1 times u)
        fmul    st, st(0)               # u^2 u
        fld1                            # 1 u^2 u
        fadd    st, st(2)               # u+1 u^2 u
        fdivp   st(1), st               # u^2/(u+1) u
        fmul    dword ptr [vorn_exp_shifts + 16]  # d u   halved, exactly
        fsubp   st(1), st               # sinh |x|     u - u^2/(2(u+1))
        jmp     1f
4:      fadd    st, st(1)               # u+1 u
        fdivr   st, st(1)               # u/(u+1) u
        faddp   st(1), st               # u + u/(u+1)  = e^|x| - e^-|x|
        fmul    dword ptr [vorn_exp_shifts + 16]  # sinh |x|   halved, exactly
1:      test    dh, 2
        jz      3f                      # x positive
        fchs                            # sinh x for negative x
3:      ret

# From |x| = 32 on, e^-|x| is 2^-92 of e^|x|, below its last bit: sinh is
# e^|x| / 2 there, taken as 2^(|x| log2 e - 1) so that only a result beyond
# the unit's range overflows.
#
# cosh x = h + 1/(4h) for h = e^|x| / 2 (vorn_half_exp) at any |x|: the sum
# (v + 1/v) / 2 for v = e^|x| with both terms halved first, exactly, so
# that the same bits come out with no bound to compare, and only a result
# beyond the unit's range overflows (from |x| = 32 on, 1/(4h) is below h's
# last bit).
        .globl  vorn_cosh
vorn_cosh:                              # x
        fabs                            # |x|
        call    vorn_half_exp           # h            h = e^|x| / 2
        fld     dword ptr [vorn_exp_shifts + 16]  # 1/2 h
        fdiv    st, st(1)               # 1/v h        1/(2h)
        fmul    dword ptr [vorn_exp_shifts + 16]  # 1/(4h) h   halved, exactly
        faddp   st(1), st               # cosh x
        ret

# tanh |x| in two forms, each keeping the error of the 64-bit result near
# an ulp. From |x| = 5/8 on, 1 - 2/(e^2|x| + 1) = 1 - 1/(H + 1/2) for
# H = e^2|x| / 2: the quotient is below 0.45, so its roundings reach the
# result at most halved, and they shrink with it as |x| grows. Below 5/8,
# -u/(u + 2) for u = e^-2|x| - 1 (accurate near 0), with what the sum
# s = u + 2 rounds off, e, taken back: u/(s + e) = q - q e/s for q = u/s,
# the two quotients independent of each other. From |x| = 64 on, tanh x is
# +-1 to the last bit; -2|x| could overflow.
        .globl  vorn_tanh
vorn_tanh:                              # x
        fxam                            # C1 = sign of x
        fnstsw  ax
        mov     edx, eax                # the sign kept in dh (bit 1) to the end
        fabs                            # |x|
        fld     dword ptr [vorn_hyperbolic_bounds + 4]  # 64 |x|
        fucomip st, st(1)               # |x|          flags: 64 against |x|
        ja      2f                      # |x| < 64
        fstp    st(0)                   # (empty)
        fld1                            # 1            tanh |x|
        jmp     3f
2:      fld     dword ptr [vorn_hyperbolic_bounds + 8]  # 5/8 |x|
        fucomip st, st(1)               # |x|          flags: 5/8 against |x|
        ja      5f                      # |x| < 5/8
        fadd    st, st(0)               # 2|x|
        call    vorn_half_exp           # H            H = e^2|x| / 2
        fadd    dword ptr [vorn_exp_shifts + 16]  # H+1/2
        fld1                            # 1 H+1/2
        fdivrp  st(1), st               # q            q = 1/(H + 1/2), below 0.45
        fld1                            # 1 q
        fsubrp  st(1), st               # tanh |x|     1 - q
        jmp     3f
5:      fchs                            # -|x|
        fadd    st, st(0)               # -2|x|
        mov     ecx, 4                  # -2|x| <= 0
        call    vorn_expm1              # u            u = e^-2|x| - 1, in (-0.72, 0]
        fld1                            # 1 u
        fadd    st, st(0)               # 2 u
        fld     st(0)                   # 2 2 u
        fadd    st, st(2)               # s 2 u        s = u + 2, rounded
        fsub    st(1), st               # s 2-s u      exact: s within a factor 2 of 2
        fxch    st(1)                   # 2-s s u
        fadd    st, st(2)               # e s u        e = u - (s - 2), exact: what s rounds off
        fdiv    st, st(1)               # c s u        c = e/s
        fxch    st(2)                   # u s c
        fdivrp  st(1), st               # q c          q = u/s
        fmul    st(1), st               # q qc
        fsubp   st(1), st               # qc-q         -u/(u + 2) = tanh |x|, +0 at 0
3:      test    dh, 2
        jz      4f                      # x positive
        fchs                            # tanh x for negative x
4:      ret

# asinh a from a = 1 as ln(y + d), y + d = a + r exactly, r = sqrt(1 + a²):
# no division, and r's rounding reaches the result only as r/(a + r) of
# it. Below 1, where that would lose digits against asinh a itself, as
# ln(1 + w), w = a + a²/(1 + r), exact near 0. From 2^32 on, where a² could
# leave the unit's range, ln 2a (off by 1/(4a²)). The sign is put back by a
# multiplication, not a branch: x's sign changes from call to call.
        .globl  vorn_asinh
vorn_asinh:                             # x
        fxam                            # C1 = sign of x
        fnstsw  ax                      # kept in ah (bit 1) to the end
        fabs                            # a            a = |x|
        push    rax                     # the sign, kept across the calls
        fld     dword ptr [vorn_log_bounds + 40]  # 2^32 a
        fucomip st, st(1)               # a            flags: 2^32 against a
        jbe     3f                      # a from 2^32 on, or not a number
        fld     dword ptr [vorn_log_bounds + 24]  # 1 a
        fucomi  st, st(1)               # 1 a          flags: 1 against a
        ja      1f                      # a below 1
        fld     st(1)                   # a 1 a
        fmul    st, st(0)               # a² 1 a
        faddp   st(1), st               # 1+a² a
        fsqrt                           # r a
        fld     st(0)                   # r r a
        fadd    st, st(2)               # y r a        y = r + a
        fsub    st(1), st               # y r-y a      exact
        fxch    st(1)                   # r-y y a
        faddp   st(2), st               # y d          d = a + r - y, exact: r > a
        call    vorn_ln_pair            # asinh a
        jmp     4f
1:      fld     st(1)                   # a 1 a
        fmul    st, st(0)               # a² 1 a
        fadd    st(1), st               # a² 1+a² a
        fxch    st(1)                   # 1+a² a² a
        fsqrt                           # r a² a
        fld     dword ptr [vorn_log_bounds + 24]  # 1 r a² a
        faddp   st(1), st               # 1+r a² a
        fdivp   st(1), st               # a²/(1+r) a
        faddp   st(1), st               # w            asinh a = ln(1 + w)
        call    vorn_log1p              # asinh a
        jmp     4f
3:      call    vorn_ln_twice           # asinh a
4:      pop     rax
        and     eax, 0x200              # C1: 0x200 for a negative x, else 0
        shr     eax, 8
        fmul    dword ptr [4*rax + vorn_log_bounds + 60]  # asinh x   the sign, exactly
        ret

# ln(1 + w) with w = t + sqrt(t (t+2)), t = x - 1 (exact), exact near x = 1,
# one square root, of t (t+2) rounded once. From t = 2^-12 on, where w is
# at least 2^-5.5, ln(1 + w) by the table straight away, without
# vorn_log1p's tests. Below, one test more: below x = 1, where t (t+2) may
# be positive again, the square root of t alone raises the invalid
# operation.
.macro  acosh_w                         # t
        fld     dword ptr [vorn_log_bounds + 24]  # 1 t
        fadd    st, st(0)               # 2 t
        fadd    st, st(1)               # t+2 t
        fmul    st, st(1)               # t(t+2) t
        fsqrt                           # s t          s = sqrt(t(t+2))
        faddp   st(1), st               # w            acosh x = ln(1 + w)
.endm

        .globl  vorn_acosh
vorn_acosh:                             # x
        fld     dword ptr [vorn_log_bounds + 40]  # 2^32 x
        fucomip st, st(1)               # x            flags: 2^32 against x
        jbe     vorn_ln_twice           # ln 2x, off by 1/(4x²): t + s could overflow (a NaN too)
        fsub    dword ptr [vorn_log_bounds + 24]  # t   t = x - 1
        fld     dword ptr [vorn_log_bounds + 80]  # 2^-12 t
        fucomip st, st(1)               # t            flags: 2^-12 against t
        ja      1f                      # t below 2^-12: w may be below 2^-6, or x below 1
        acosh_w                         # w
        fld     dword ptr [vorn_log_bounds + 24]  # 1 w          w from 2^-5.5 to 2^33
        fadd    st, st(1)               # y w          y = 1 + w
        fld     dword ptr [vorn_log_bounds + 24]  # 1 y w
        fsub    st, st(1)               # 1-y y w      exact: y within a factor 2 of 1, or above w
        faddp   st(2), st               # y d          d = 1 + w - y, exact
        jmp     vorn_ln_pair            # acosh x
1:      fldz                            # 0 t
        fucomip st, st(1)               # t            flags: 0 against t
        ja      2f                      # x below 1
        acosh_w                         # w
        jmp     vorn_log1p              # acosh x
2:      fsqrt                           # NaN          the invalid operation,
        jmp     vorn_log1p              # NaN          raised by vorn_log1p's first instruction

# On |x|: near x = -1, ln(1 + 2x/(1-x)) would take the logarithm of a
# difference that has lost its digits. For |x| in [1/129, 1), where w =
# 2|x|/(1-|x|) lies in [2^-6, 2^66), ln(1 + w) by the table straight away,
# without vorn_log1p's tests; below, or from 1 on (the unit's faults), by
# vorn_log1p.
        .globl  vorn_atanh
vorn_atanh:                             # x
        fxam                            # C1 = sign of x
        fnstsw  ax                      # kept in ah (bit 1) to the end
        fabs                            # a            a = |x|
        push    rax                     # the sign, kept across the call
        fld     dword ptr [vorn_log_bounds + 24]  # 1 a
        fucomi  st, st(1)               # 1 a          flags: 1 against a
        fsub    st, st(1)               # 1-a a        exact near a = 1
        fdivp   st(1), st               # a/(1-a)      division by zero at a = 1
        jbe     1f                      # a from 1 on, or not a number
        fld     dword ptr [vorn_log_bounds + 76]  # 2^-7 a/(1-a)
        fucomip st, st(1)               # a/(1-a)      flags: 2^-7 against a/(1-a), 2^-6 against w
        fadd    st, st(0)               # w            w = 2a/(1-a): doubled last, 2a could overflow
        ja      2f                      # w may be below 2^-6
        fld     dword ptr [vorn_log_bounds + 24]  # 1 w
        fadd    st, st(1)               # y w          y = 1 + w
        fld     dword ptr [vorn_log_bounds + 24]  # 1 y w
        fsub    st, st(1)               # 1-y y w      exact: y within a factor 2 of 1, or above w
        faddp   st(2), st               # y d          d = 1 + w - y, exact
        call    vorn_ln_pair            # 2 atanh a
        jmp     3f
1:      fadd    st, st(0)               # w
2:      call    vorn_log1p              # 2 atanh a    invalid for a > 1
3:      pop     rax
        and     eax, 0x200              # C1: 0x200 for a negative x, else 0
        shr     eax, 8
        fmul    dword ptr [4*rax + vorn_log_bounds + 44]  # atanh x   halved with x's sign, exactly:
        ret                             # no branch on a sign that may change from call to call

        .section .note.GNU-stack, "", @progbits
