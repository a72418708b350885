# exp, exp2 and exp10, and the helpers the hyperbolic functions and pow
# share with them: 2^t, 2^(x*c) for a constant c in two parts, e^x - 1, and
# the limit on an exponent's magnitude.

#include "vorn/builtins/shared.inc"

        .text

# With the integer n in ST0: 2^(n - ecx) as a single at [rsp], where
# |n| < 126, else 0 there. fscale takes 60 cycles on the critical path; a
# multiplication by this single, made while f2xm1 runs, takes six. eax is
# lost.                                                n
.macro  single_power_of_two
        mov     dword ptr [rsp], 0
        fld     st(0)                   # n n
        fabs                            # |n| n
        fcomp   dword ptr [vorn_single_scales]  # n   C0 alone: |n| below 126
        fnstsw  ax
        and     ah, 0x45                # C3, C2, C0
        cmp     ah, 1
        jne     1001f
        fist    dword ptr [rsp]         # n
        mov     eax, dword ptr [rsp]
        sub     eax, ecx
        add     eax, 127                # the biased exponent
        shl     eax, 23
        mov     dword ptr [rsp], eax    # 2^(n - ecx) as a single
1001:
.endm

# 2^f times 2^(n - ecx), by the single single_power_of_two left at [rsp],
# or where it left 0 by fscale.                        2^f n
.macro  scale_by_two_power
        cmp     dword ptr [rsp], 0
        je      1002f
        fmul    dword ptr [rsp]         # 2^t n        exact
        jmp     1003f
1002:   test    ecx, ecx
        jz      1004f
        fld1                            # 1 2^f n
        fsubp   st(2), st               # 2^f n-1
1004:   fscale                          # 2^t n
1003:
.endm

# 2^t for a finite t; eax and ecx are lost.           t
# In ST0 t, out ST0 2^t; two x87 registers beyond t; eax, ecx and flags
# changed.
        .globl  vorn_exp2_core
vorn_exp2_core:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        xor     ecx, ecx                # not halved
        fld     st(0)                   # t t
        frndint                         # i t          i = nearest integer
        single_power_of_two
        fxch    st(1)                   # t i
        fsub    st, st(1)               # f i          f = t - i, |f| <= 1/2
        f2xm1                           # 2^f-1 i
        fld1                            # 1 2^f-1 i
        faddp   st(1), st               # 2^f i
        scale_by_two_power              # 2^t i
        fstp    st(1)                   # 2^t
        pop     rcx
        pop     rcx
        ret

# ------------------------------------------------ through the table of 2^(j/256)
#
# 2^t = 2^(n/256) e^r with n the integer nearest 256 t and |r| <= ln(2)/512
# (e^x - 1 takes n toward 0: |r| < ln(2)/256, which q covers too):
# 2^(n/256) = 2^E T (1 + c) from row j of vorn_exp_table (n = 256 E + j), and
# e^r = 1 + r + q(r), q from vorn_exp_kernel (scripts/exp_table.sollya). So
# 2^t = T2 + T2 u with T2 = T 2^E (exact) and u = c + r + q. The x87 takes t
# apart and keeps r to about 2^-73; the SSE unit sums q (below 2^-19, so a
# double of it is good to 2^-72) from r rounded to a double, by Estrin's
# scheme in four registers; the x87 sums u, multiplies and adds in 64 bits,
# so that the result is off by little more than the last addition's
# rounding. No microcoded instruction on the way where the result is within
# the double range; beyond it, to the ends of the unit's range, fscale makes
# 2^E. Only infinities, NaNs and arguments whose result lies far beyond the
# unit's range take the older way through f2xm1 (vorn_exp2_core), which
# overflows or goes to 0.
#
# The frame, 16 bytes (four pushes):
#   0  r as a double, then q
#   8  n as an integer, then 2^E as a double (or E as an integer)

# Falls through where |x| is below the single at \bound, else jumps to \far
# (an infinity or a NaN among them).                   x
.macro  below bound, far
        fld     st(0)                   # x x
        fabs                            # |x| x
        fld     dword ptr [\bound]      # b |x| x
        fucomip st, st(1)               # |x| x        flags: b against |x|
        fstp    st(0)                   # x
        jbe     \far                    # |x| >= b, or not a number
.endm

# s = x - nd (h + l) for nd the integer nearest x*k (or, with \toward the
# address of a single -1/2 or 1/2, the one nearest x*k + that: next to it
# toward 0), with k, h and l the doubles at \by (h of 40 bits, so that nd*h
# is exact); nd at [rsp+8] as an integer. x*k need not be exact: its
# rounding only moves nd.                              x
.macro  reduce_by by, toward
        fld     qword ptr [\by]         # k x
        fmul    st, st(1)               # x*k x
.ifnb \toward
        fadd    dword ptr \toward       # x*k-+1/2 x
.endif
        fadd    dword ptr [vorn_exp_shifts]  # x*k+M x    M = 3*2^62: rounded to an integer
        fsub    dword ptr [vorn_exp_shifts]  # nd x
        fist    dword ptr [rsp+8]       # nd x
        fld     qword ptr [\by + 8]     # h nd x
        fmul    st, st(1)               # nd*h nd x    exact
        fsubp   st(2), st               # nd x-nd*h    exact: the two are close
        fmul    qword ptr [\by + 16]    # nd*l x-nd*h
        fsubp   st(1), st               # s
.endm

# From r and n at [rsp+8]: T2 u and T2 for 2^(n/256 - \less) e^r = T2 + T2 u
# (\less 0 or 1: halved or not). The SSE unit takes q
# at r rounded to a double. For e^x - 1 (\minus 1), where u may be the
# whole result, the x87 takes q's first term, r^2/2, from r itself and the
# SSE unit only the rest, which is below 2^-9 of it: a double of it and of r
# serves. With \from 2 the macro takes f = r / ln 2 instead, hands it to
# the SSE unit, which sums q as a polynomial in f (\kernel vorn_exp2_kernel),
# and forms r on the x87 meanwhile: the SSE unit's chain starts 5 cycles
# sooner. eax and ecx are lost.                          r (or f)
# (\kernel names the polynomial's table: an argument, not a symbol set here,
# which an assembler may resolve once for every expansion.)
.macro  exp_of_reduced less, minus=0, from=e, kernel=vorn_exp_kernel
        fst     qword ptr [rsp]         # r            r (or f) to a double for the SSE unit
.ifc \from, 2
        fldln2                          # ln2 f
        fmulp   st(1), st               # r            r = f ln 2
.endif
        mov     eax, dword ptr [rsp+8]  # n
        mov     ecx, eax
        sar     eax, 8                  # E            n = 256 E + j
        and     ecx, 255                # j
        add     eax, 1023 - \less       # the biased exponent of 2^E, halved or not
        movd    xmm1, eax
        psllq   xmm1, 52                # xmm1: 2^E
        movsd   qword ptr [rsp+8], xmm1
        sub     eax, 1                  # E + 1022, kept to the end
        lea     ecx, [rcx + 2*rcx]      # 3j: the row in quadwords
.if \minus
        fld     st(0)                   # r r
        fmul    st, st(0)               # r^2 r
        fmul    qword ptr [vorn_exp_kernel]  # r^2/2 r    q2 = 1/2: exact
        fadd    qword ptr [8*rcx + vorn_exp_table + 16]  # r^2/2+c r
.else
        fadd    qword ptr [8*rcx + vorn_exp_table + 16]  # r+c
.endif
        movsd   xmm0, qword ptr [rsp]   # xmm0: r (or f)
        movapd  xmm1, xmm0
        mulsd   xmm1, xmm0              # xmm1: r^2
        movsd   xmm2, qword ptr [\kernel + 24]
        mulsd   xmm2, xmm0
        addsd   xmm2, qword ptr [\kernel + 16]   # xmm2: q4 + q5 r
        movsd   xmm3, qword ptr [\kernel + 32]
        mulsd   xmm3, xmm1
        addsd   xmm2, xmm3              # xmm2: q4 + q5 r + q6 r^2
        mulsd   xmm0, qword ptr [\kernel + 8]
.if \minus
        mulsd   xmm0, xmm1              # xmm0: q3 r^3
.else
        addsd   xmm0, qword ptr [\kernel]        # xmm0: q2 + q3 r
        mulsd   xmm0, xmm1              # xmm0: (q2 + q3 r) r^2
.endif
        mulsd   xmm1, xmm1              # xmm1: r^4
        mulsd   xmm2, xmm1              # xmm2: (q4 + q5 r + q6 r^2) r^4
        addsd   xmm2, xmm0              # xmm2: q, or q less r^2/2
        movsd   qword ptr [rsp], xmm2
.if \minus
        fadd    qword ptr [rsp]         # w r          w = r^2/2 + c + the rest of q
        faddp   st(1), st               # u            u = r + w
.else
        fadd    qword ptr [rsp]         # u            u = r + c + q
.endif
        fld     tbyte ptr [8*rcx + vorn_exp_table]  # T u
        cmp     eax, 2045
        ja      1010f                   # 2^E beyond a double's exponents: out of line
        fmul    qword ptr [rsp+8]       # T2 u         T2 = T 2^E, exact
        fmul    st(1), st               # T2 T2u
        fxch    st(1)                   # T2u T2
1012:
# The way beyond a double's exponents lies after the rest of the code, so
# that the common way runs through without a taken jump.
        .subsection 1
1010:   sub     eax, 1022
        mov     dword ptr [rsp+8], eax  # E
        fmul    st(1), st               # T Tu
        faddp   st(1), st               # T(1+u)       rounded once, as T2 + T2u is
        fild    dword ptr [rsp+8]       # E T(1+u)
        fxch    st(1)                   # T(1+u) E
        fscale                          # 2^t E        scaled last: T 2^E alone may lie
        fstp    st(1)                   # 2^t          beyond the unit's range where 2^t does not
        fldz                            # 0 2^t        as T2u T2: the caller's sum is 2^t
        jmp     1012b
        .subsection 0
.endm

# 2^(x*c), or with ecx = 1 2^(x*c - 1), for the constant c = ch + cl whose
# two doubles eax points at, ch of 40 significant bits at most. Halving before the
# scale lets only a result beyond the unit's range overflow. x*c rounded to
# 64 bits would be off by |x*c| 2^-64, a third of an ulp of the result at the
# double range's end: so x is split into xh, x rounded to 24 bits, and the
# rest; xh*ch is exact, and the rest goes into the fraction only: t = k + f
# with k a multiple of 1/256 and |f| <= 1/512 to about 2^-64 of 1, and 2^t
# through the table of 2^(j/256) below. k comes from x*c rounded, which only
# moves it, so that it is there as soon as x is and does not wait for the
# split's products; f = (xh*ch - k) + (xl*c + xh*cl). (xh goes through a single-precision store: an 80-bit
# store with its low half cleared and read back costs a failed store
# forwarding, three times the whole routine.) Where |x*ch| reaches 2^16 the
# result is beyond the x87's range either way, and x*c alone serves.
#   [rsp]  xh as a single; then the frame of exp_of_reduced
# In ST0 x, eax the address of ch and cl, ecx 0 or 1; out ST0; two x87
# registers beyond x; eax, ecx and flags changed (edx kept).
        .globl  vorn_exp2_of_product
vorn_exp2_of_product:                   # x
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        fld     st(0)                   # x x
        fmul    qword ptr [rax]         # x*ch x
        fabs                            # |x*ch| x
        fld     dword ptr [vorn_exp_limits]  # 2^16 |x*ch| x
        fucomip st, st(1)               # |x*ch| x     flags: 2^16 against |x*ch|
        fstp    st(0)                   # x
        jbe     1f                      # |x*ch| >= 2^16, or not a number
        fst     dword ptr [rsp]         # x            x rounded to 24 bits
        fld     qword ptr [rax]         # ch x
        fadd    qword ptr [rax+8]       # c x          c = ch + cl to 64 bits
        fmul    st, st(1)               # x*c x        off by 2^-48 at most: it only moves k
        fadd    dword ptr [vorn_exp_shifts + 4]  # x*c+M x   M = 3*2^54: rounded to a multiple of 1/256
        fsub    dword ptr [vorn_exp_shifts + 4]  # k x
        fld     st(0)                   # k k x
        fmul    dword ptr [vorn_exp_shifts + 8]  # nd k x    nd = 256 k
        fistp   dword ptr [rsp+8]       # k x
        fld     dword ptr [rsp]         # xh k x
        fsub    st(2), st               # xh k xl      xl = x - xh, exact
        fmul    qword ptr [rax]         # p k xl       p = xh*ch, exact
        fsubrp  st(1), st               # p-k xl       exact: the two are close
        fxch    st(1)                   # xl p-k
        fld     qword ptr [rax]         # ch xl p-k
        fadd    qword ptr [rax+8]       # c xl p-k
        fmulp   st(1), st               # xl*c p-k
        fld     dword ptr [rsp]         # xh xl*c p-k
        fmul    qword ptr [rax+8]       # xh*cl xl*c p-k
        faddp   st(1), st               # s p-k        s = xl*c + xh*cl
        faddp   st(1), st               # f            f = p - k + s: |f| <= 1/512 and a hair
        shl     ecx, 8
        sub     dword ptr [rsp+8], ecx  # n            less 256 where halved
        exp_of_reduced 0, 0, 2, vorn_exp2_kernel  # T2u T2   from f
        faddp   st(1), st               # 2^t
        .rept   4
        pop     rcx
        .endr
        ret
1:      fld     qword ptr [rax]         # ch x
        fadd    qword ptr [rax+8]       # c x
        fmulp   st(1), st               # x*c
        test    ecx, ecx
        jz      3f
        fld1                            # 1 t
        fsubp   st(1), st               # t-1
3:      call    vorn_exp2_core          # 2^t
        .rept   4
        pop     rcx
        .endr
        ret

# e^x - 1, accurate near 0: (T2 - 1) + T2 u where T2 - 1 is exact (E from
# -1 on), (T2 + T2 u) - 1 below that, where the result is below -1/2 and
# T2 - 1 would be rounded: one rounding at the result's scale either way.
# nd is taken toward 0, so that r has the sign of x and T2 - 1 and T2 u
# never cancel: near 0 each keeps its own digits.
# In ST0 x, ecx 0 where x >= 0 and 4 where x <= 0 (the callers know the
# sign); out ST0 e^x - 1; two x87 registers beyond x; eax, ecx and flags
# changed (edx kept: sinh and tanh hold a sign there).
        .globl  vorn_expm1
vorn_expm1:                             # x
        fldz                            # 0 x
        fucomip st, st(1)               # x            ZF: x is 0 (or not a number)
        je      4f                      # e^0 - 1 is 0, of the sign of x: r + w would be +0
        below   vorn_exp_bounds, 1f
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        reduce_by vorn_exp_reduction, [rcx + vorn_exp_toward_zero]  # r
        exp_of_reduced 0, 1             # T2u T2
        fld     dword ptr [vorn_exp_shifts + 16]  # 1/2 T2u T2
        fucomip st, st(2)               # T2u T2       flags: 1/2 against T2
        ja      2f                      # T2 below 1/2: E below -1
        fxch    st(1)                   # T2 T2u
        fsub    dword ptr [vorn_exp_shifts + 12]  # T2-1 T2u   exact
        faddp   st(1), st               # e^x - 1
        jmp     3f
2:      faddp   st(1), st               # e^x          below 1/2
        fsub    dword ptr [vorn_exp_shifts + 12]  # e^x - 1
3:      .rept   4
        pop     rcx
        .endr
        ret
1:      mov     eax, offset vorn_log2_e
        xor     ecx, ecx                # not halved
        call    vorn_exp2_of_product    # e^x          t kept to 2^-64 of 1
        fld1                            # 1 e^x
        fsubp   st(1), st               # e^x-1
4:      ret

        .globl  vorn_exp
vorn_exp:                               # x
        below   vorn_exp_bounds, 1f
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        reduce_by vorn_exp_reduction    # r            r = x - nd ln(2)/256
        exp_of_reduced 0                # T2u T2
        faddp   st(1), st               # e^x
        .rept   4
        pop     rcx
        .endr
        ret
# x limited to 2^80 in magnitude first: e^x is beyond the unit's range from
# far below on either side, but x log2(e) could overflow where e^x is 0.
1:      call    vorn_clamp_exponent     # x
        mov     eax, offset vorn_log2_e
        xor     ecx, ecx                # not halved
        jmp     vorn_exp2_of_product    # e^x

# e^a / 2, for cosh and sinh of a large a. Beyond the table's way, halving
# before the scale lets only a result beyond the unit's range overflow.
# In ST0 a, out ST0 e^a / 2; two x87 registers beyond a; eax, ecx and flags
# changed (edx kept).
        .globl  vorn_half_exp
vorn_half_exp:                          # a
        below   vorn_exp_bounds, 1f
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        reduce_by vorn_exp_reduction    # r            r = a - nd ln(2)/256
        exp_of_reduced 1                # T2u T2       halved
        faddp   st(1), st               # e^a / 2
        .rept   4
        pop     rcx
        .endr
        ret
1:      mov     eax, offset vorn_log2_e
        mov     ecx, 1                  # halved: 2^(a log2 e - 1)
        jmp     vorn_exp2_of_product    # e^a / 2

# r = (x - k) ln 2 for k = nd/256 the multiple of 1/256 nearest x: x - k is
# exact, and the unit's ln 2 is good to 2^-66 of itself.
        .globl  vorn_exp2
vorn_exp2:                              # x
        below   vorn_exp_bounds + 4, 1f
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        fld     st(0)                   # x x
        fadd    dword ptr [vorn_exp_shifts + 4]  # x+M x   M = 3*2^54: rounded to a multiple of 1/256
        fsub    dword ptr [vorn_exp_shifts + 4]  # k x
        fsub    st(1), st               # k x-k        exact
        fmul    dword ptr [vorn_exp_shifts + 8]  # nd x-k  nd = 256 k
        fistp   dword ptr [rsp+8]       # f            f = x - k
        exp_of_reduced 0, 0, 2, vorn_exp2_kernel  # T2u T2   from f
        faddp   st(1), st               # 2^x
        .rept   4
        pop     rcx
        .endr
        ret
1:      jmp     vorn_exp2_core          # 2^x

# An integral x up to 350 in magnitude takes 10^x from vorn_ten_powers:
# exact up to 10^27, and rounded to odd at 64 bits beyond, so that the double
# it rounds to is the correctly rounded one (2^(x log2 10) fell just short
# of 100 at 2, and floor(exp10(2)) was 99; at 126 the product's last bit
# decides between two doubles). Any other x takes e^r with
# r = (x - nd log10(2)/256) ln 10, ln 10 an extended value.
        .globl  vorn_exp10
vorn_exp10:                             # x
        fld     st(0)                   # x x
        fadd    dword ptr [vorn_exp_shifts]  # x+M x   M = 3*2^62: rounded to an integer
        fsub    dword ptr [vorn_exp_shifts]  # [x] x
        fucomip st, st(1)               # x            flags: [x] against x
        je      4f                      # x integral, or not a number: after the common way
1:      below   vorn_exp_bounds + 8, 2f
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        reduce_by vorn_exp10_reduction  # s            s = x - nd log10(2)/256
        fld     tbyte ptr [vorn_ln_ten] # ln10 s
        fmulp   st(1), st               # r
        exp_of_reduced 0                # T2u T2
        faddp   st(1), st               # 10^x
        .rept   4
        pop     rcx
        .endr
        ret
2:      call    vorn_clamp_exponent     # x            as in exp
        mov     eax, offset vorn_log2_ten
        xor     ecx, ecx                # not halved
        jmp     vorn_exp2_of_product    # 10^x
4:      jp      1b                      # x not a number
        fld     st(0)                   # x x
        fabs                            # |x| x
        fld     dword ptr [vorn_exp_limits + 8]  # 351 |x| x
        fucomip st, st(1)               # |x| x        flags: 351 against |x|
        fstp    st(0)                   # x
        jbe     1b                      # beyond the table: the common way
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fistp   qword ptr [rsp]         # (empty)      n in all 8 bytes the pop reads
        pop     rax                     # n            in eax in either mode
        pop     rcx
        add     eax, kTenPowersBelowZero   # the row
        lea     eax, [rax + 4*rax]      # 5 times the row: ten bytes a row
        fld     tbyte ptr [2*rax + vorn_ten_powers]  # 10^n
        ret

# b limited to 2^80 in magnitude, its sign kept. Beyond that 2^(b log2 a)
# is 1 for a = 1 and beyond the unit's range either way for any other a, as
# before; but the product b log2 a itself could overflow where the result
# is 0. exp and exp10 limit their argument so too.     b
# In ST0 b, out ST0 b or +-2^80; two x87 registers beyond b; eax and flags
# changed.
        .globl  vorn_clamp_exponent
vorn_clamp_exponent:
        fld     dword ptr [vorn_exp_limits + 4]  # L b   L = 2^80
        fld     st(1)                   # b L b
        fabs                            # |b| L b
        fucomip st, st(1)               # L b          flags: |b| against L
        jb      1f                      # |b| < 2^80 (or not a number)
        fxch    st(1)                   # b L
        fxam                            # C1 = sign of b
        fnstsw  ax
        fstp    st(0)                   # L
        test    ah, 2
        jz      2f
        fchs                            # -L
2:      ret
1:      fstp    st(0)                   # b
        ret

        .section .note.GNU-stack, "", @progbits
