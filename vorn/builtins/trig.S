# sin, cos, tan and cot: the reduction of the argument by pi/2 (in parts
# below 2^30, by the bits of 2/pi above) and the sine and cosine kernel.

#include "vorn/builtins/shared.inc"

        .text

# The reduction x needs, in eax: 0 below pi/4, where r = x; 1 where
# vorn_reduce_half_pi serves, up to 2^30; 2 for a finite |x| from 2^30 on
# (vorn_reduce_large); 3 for an infinity or a NaN, which the unit's own
# instructions turn into an invalid operation or pass on.
vorn_reduces:                           # x
        xor     eax, eax
        fld     st(0)                   # x x
        fabs                            # |x| x
        fld     dword ptr [vorn_reduce_bounds]  # 2^30 |x| x
        fucomip st, st(1)               # |x| x        flags: 2^30 against |x|
        jbe     2f                      # |x| >= 2^30, or not a number
        fld     dword ptr [vorn_reduce_bounds + 4]  # b |x| x   b just below pi/4
        fucomip st, st(1)               # |x| x        flags: b against |x|
        ja      1f                      # |x| < b
        mov     eax, 1
1:      fstp    st(0)                   # x
        ret
2:      fxam                            # |x| x        C0 set: infinity or NaN
        fnstsw  ax
        test    ah, 1
        mov     eax, 2
        jz      1b
        mov     eax, 3
        jmp     1b

# r = x - n*pi/2 and n mod 4 in eax, by the reduction vorn_reduces chose
# (eax 0, 1 or 2).                                     x
vorn_reduce:
        cmp     eax, 1
        je      vorn_reduce_half_pi
        ja      vorn_reduce_large
        ret                             # r = x, n = 0

# The same, and in xmm3 as a double what r leaves of x - n*pi/2: rho, the
# rest below half an ulp of r that tan and cot take into account (sin and
# cos, whose derivatives are at most 1, do without).     x
vorn_reduce_with_tail:
        xorpd   xmm3, xmm3              # xmm3: rho = 0 where r = x
        cmp     eax, 1
        je      vorn_reduce_half_pi_with_tail
        ja      vorn_reduce_large_with_tail
        ret                             # r = x, n = 0

# r = x - n*pi/2 for the integer n nearest 2x/pi, and n mod 4 in eax, for a
# finite |x| >= 2^30: the table of 2/pi's bits gives x*2/pi mod 4 exactly.
#
# x = m * 2^E with m its 64-bit significand. The bits of 2/pi with weights
# down to 2^(1-E) and beyond 2^-(E+191) do not matter: the first give
# multiples of 4, the second less than 2^-126 in all. The 192 bits between,
# as an integer W, make m*W / 2^190 = x*2/pi mod 4, of which the low 192 bits
# of the product are all that is needed: the two above the 190 fraction bits
# are the quadrant. Rounding to the nearest quadrant leaves a fraction in
# [-1/2, 1/2), taken to 126 bits, so r keeps 64 bits of itself even where
# x lies closest to a multiple of pi/2.
#
# The frame, 64 bytes from [rsp] (16 pushes: 4 bytes each in 32-bit mode):
#   0  x as 80 bits: m at 0 (low dword) and 4, sign and exponent at 8
#  10  the shift of the window within its first table limb
#  12  seven table limbs, then the window in six (most significant first)
#  40  the product's low six limbs (least significant first)
        .set    kWindow, 12
        .set    kProduct, 40
.macro reduce_large tail
        .rept   16
        push    rax
        .endr
        fstp    tbyte ptr [rsp]         # (empty)
        movzx   ecx, word ptr [rsp+8]
        and     ecx, 0x7FFF             # the biased exponent
        sub     ecx, 16384              # the window's first bit in the table
        mov     edx, ecx
        and     edx, 31
        mov     byte ptr [rsp+10], dl   # its shift within the limb
        shr     ecx, 5                  # the limb it lies in
        .irp    i, 0, 1, 2, 3, 4, 5, 6
        mov     eax, dword ptr [vorn_two_over_pi + 4*rcx + 4*\i]
        mov     dword ptr [rsp + kWindow + 4*\i], eax
        .endr
        movzx   ecx, byte ptr [rsp+10]
        .irp    i, 0, 1, 2, 3, 4, 5
        mov     eax, dword ptr [rsp + kWindow + 4*\i]
        mov     edx, dword ptr [rsp + kWindow + 4*\i + 4]
        shld    eax, edx, cl            # 32 window bits from two limbs
        mov     dword ptr [rsp + kWindow + 4*\i], eax
        .endr
        # The product's low limbs: window limb k (k = 0 least significant,
        # at kWindow + 20 - 4k) times the low, then the high half of m.
        xor     ecx, ecx                # the carry between limbs
        .irp    k, 0, 1, 2, 3, 4, 5
        mov     eax, dword ptr [rsp + kWindow + 20 - 4*\k]
        mul     dword ptr [rsp]
        add     eax, ecx
        adc     edx, 0
        mov     dword ptr [rsp + kProduct + 4*\k], eax
        mov     ecx, edx
        .endr
        xor     ecx, ecx
        .irp    k, 0, 1, 2, 3, 4
        mov     eax, dword ptr [rsp + kWindow + 20 - 4*\k]
        mul     dword ptr [rsp+4]
        add     eax, ecx
        adc     edx, 0
        add     dword ptr [rsp + kProduct + 4 + 4*\k], eax
        adc     edx, 0
        mov     ecx, edx
        .endr
        # Rounded to the nearest quadrant: 1/2 added at bit 189, the quadrant
        # is then the top two bits and the fraction less 1/2 what is below.
        mov     eax, dword ptr [rsp + kProduct + 20]
        add     eax, 0x20000000
        mov     edx, eax
        and     edx, 0x3FFFFFFF
        sub     edx, 0x20000000         # the fraction's top limb, signed
        mov     dword ptr [rsp + kProduct + 20], edx
        shr     eax, 30                 # the quadrant
        # The fraction as A*2^64 + B, A the signed limbs 5:4, B the signed
        # limbs 3:2: where limb 3 has its top bit set, B stands 2^64 below
        # its unsigned value, and A takes the 1 instead.
        test    byte ptr [rsp + kProduct + 15], 0x80
        jz      1f
        add     dword ptr [rsp + kProduct + 16], 1
        adc     dword ptr [rsp + kProduct + 20], 0
1:      fild    qword ptr [rsp + kProduct + 8]  # B
        mov     dword ptr [rsp+12], 0x1F800000  # 2^-64 in single precision
        fmul    dword ptr [rsp+12]      # B*2^-64
        fild    qword ptr [rsp + kProduct + 16] # A B*2^-64
.if \tail
        # r + rho = (A + B*2^-64) pi 2^-63 to about 2^-84 of r: the sum S and
        # what it rounds off, s; S split into halves of 32 bits (Sh + Sl), so
        # that Sh and Sl times Ph, pi 2^-63 to 32 bits, are exact; the small
        # terms summed apart and added last, their rounding off as rho.
        fld     st(1)                   # B' A B'      B' = B*2^-64
        fadd    st, st(1)               # S A B'       S = A + B' rounded
        fsub    st(1), st               # S A-S B'
        fxch    st(1)                   # A-S S B'
        faddp   st(2), st               # S s          s = (A - S) + B', exact as |A| >= 1 > |B'|
        fxch    st(1)                   # s S
        fmul    qword ptr [vorn_pi_scaled]  # s*Ph S
        fstp    qword ptr [rsp + kWindow]   # S
        fst     qword ptr [rsp + kWindow + 8]  # S      S as a double, for S*Pl
        fld     st(0)                   # S S
        fmul    qword ptr [vorn_tan_constants]  # (2^32+1)S S
        fld     st(0)                   # CS CS S
        fsub    st, st(2)               # CS-S CS S
        fsubp   st(1), st               # Sh S         Sh = CS - (CS - S): S's top 32 bits
        fsub    st(1), st               # Sh Sl        Sl = S - Sh
        fmul    qword ptr [vorn_pi_scaled]  # a Sl     a = Sh*Ph, exact
        fxch    st(1)                   # Sl a
        fmul    qword ptr [vorn_pi_scaled]  # Sl*Ph a  exact
        fld     qword ptr [rsp + kWindow + 8]  # S Sl*Ph a
        fmul    qword ptr [vorn_pi_scaled + 8]  # S*Pl Sl*Ph a
        fadd    qword ptr [rsp + kWindow]   # S*Pl+s*Ph Sl*Ph a
        faddp   st(1), st               # b a          b: 2^-31 of a at most
        fld     st(1)                   # a b a
        fadd    st, st(1)               # r b a        r = a + b rounded
        fsub    st(2), st               # r b a-r
        fxch    st(2)                   # a-r b r
        faddp   st(1), st               # rho r        rho = (a - r) + b
        test    byte ptr [rsp+9], 0x80  # the sign of x
        jz      2f
        fchs                            # -rho r
        fxch    st(1)                   # r -rho
        fchs                            # -r -rho      x = -(n*pi/2 + r + rho)
        fxch    st(1)                   # -rho -r
        neg     eax                     # -n
2:      fstp    qword ptr [rsp + kWindow]   # r
        movsd   xmm3, qword ptr [rsp + kWindow]  # xmm3: rho
.else
        faddp   st(1), st               # f*2^62       f the fraction of 2x/pi
        mov     dword ptr [rsp+12], 0x20000000  # 2^-63
        fmul    dword ptr [rsp+12]      # f/2
        fldpi                           # pi f/2
        fmulp   st(1), st               # r            r = f*pi/2
        test    byte ptr [rsp+9], 0x80  # the sign of x
        jz      2f
        fchs                            # -r           x = -(n*pi/2 + r)
        neg     eax                     # -n
2:
.endif
        and     eax, 3                  # the quadrant
        .rept   16
        pop     rcx
        .endr
        ret
.endm

vorn_reduce_large:                      # x
        reduce_large 0
vorn_reduce_large_with_tail:            # x            rho in xmm3
        reduce_large 1


# r = x - n*pi/2 for the integer n nearest 2x/pi, and n mod 4 in eax, for
# |x| < 2^30. pi/2 is the sum of five single-precision parts and a double
# (to 2^-183, vorn_half_pi_parts); each product n*part is exact but the
# last. r1 = x - n*p1 - n*p2 is exact. Where |r1| >= 2^-10 the other parts
# come off at once, as n times what p1 and p2 leave of pi/2 (two doubles
# summed in 64 bits): that product is off by 2^-63 of itself, below 2^-83,
# and r keeps 2^-73 of itself. Closer to a multiple of pi/2 (one argument in
# a thousand) they come off one by one, each difference exact but the last,
# so r is good to about 2^-64 of itself even at the doubles closest to a
# multiple of pi/2 (2^-62 of it off, and n up to 2^30 magnifies what pi/2
# leaves out: five parts alone left 45 ulps).           x
# With p and y on the x87 stack (|p| <= |y|): r = y - p rounded, and for a
# tail also rho = (y - r) - p, exact, what the rounding left out.   p y
.macro subtract_last tail
.if \tail
        fld     st(1)                   # y p y
        fsub    st, st(1)               # r p y
        fsub    st(2), st               # r p y-r
        fxch    st(2)                   # y-r p r
        fsubrp  st(1), st               # rho r
.else
        fsubp   st(1), st               # r
.endif
.endm

.macro reduce_half_pi tail
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fld     qword ptr [vorn_two_over_pi_double]  # 2/pi x
        fmul    st, st(1)               # 2x/pi x      n need only be the nearest but
                                        #              for a hair: r may pass pi/4 by 2^-24
        fadd    dword ptr [vorn_exp_shifts]  # 2x/pi+M x   M = 3*2^62: rounded to an integer,
        fsub    dword ptr [vorn_exp_shifts]  # n x         as frndint would, without its microcode
        fld     st(0)                   # n n x
        fistp   qword ptr [rsp]         # n x          all 8 bytes, which the pops read back
        mov     edx, dword ptr [rsp]    # n
        .irp    k, 0, 1
        fld     dword ptr [vorn_half_pi_parts + 4*\k]  # p n x
        fmul    st, st(1)               # n*p n x      exact
        fsubp   st(2), st               # n x          x = x - n*p, exact
        .endr
        fld     st(1)                   # r1 n r1
        fabs                            # |r1| n r1
        fcomp   dword ptr [vorn_reduce_at_once]  # n r1   C0: |r1| below 2^-10
        fnstsw  ax
        test    ah, 1
        jnz     1f
        fld     qword ptr [vorn_half_pi_rest]        # q n r1
        fadd    qword ptr [vorn_half_pi_rest + 8]    # q n r1   q: pi/2 - p1 - p2
        fmulp   st(1), st               # n*q r1
        subtract_last \tail            # r (rho)
        jmp     2f
1:
.if \tail
        # Each difference exact only where r is far below 2^-10 (below
        # 2^-40 or so): what each rounds off is summed into rho.
        push    rdx
        push    rdx                     # 16 bytes at [rsp], n at [rsp]
        fstp    st(0)                   # r
        .irp    k, 2, 3, 4
        fld     dword ptr [vorn_half_pi_parts + 4*\k]  # p r
        fimul   dword ptr [rsp]         # n*p r        exact
        subtract_last 1                 # rho_k r
        fstp    qword ptr [rsp+8]       # r
        addsd   xmm3, qword ptr [rsp+8] # xmm3: rho so far
        .endr
        fld     qword ptr [vorn_half_pi_parts + 24]  # p6 r   a double
        fimul   dword ptr [rsp]         # n*p6 r       rounded, 2^-100 of r at most
        subtract_last 1                 # rho r
        fstp    qword ptr [rsp+8]       # r
        addsd   xmm3, qword ptr [rsp+8] # xmm3: rho
        pop     rcx
        pop     rcx
        jmp     3f
.else
        .irp    k, 2, 3, 4
        fld     dword ptr [vorn_half_pi_parts + 4*\k]  # p n r
        fmul    st, st(1)               # n*p n r      exact
        fsubp   st(2), st               # n r          r = r - n*p, exact
        .endr
        fld     qword ptr [vorn_half_pi_parts + 24]  # p6 n r   a double
        fmulp   st(1), st               # n*p6 r       rounded, 2^-100 of r at most
        fsubp   st(1), st               # r
.endif
2:
.if \tail
        fstp    qword ptr [rsp]         # r
        addsd   xmm3, qword ptr [rsp]   # xmm3: rho
.endif
3:      pop     rcx
        pop     rcx
        mov     eax, edx
        and     eax, 3                  # the quadrant
        ret
.endm

vorn_reduce_half_pi:                    # x
        reduce_half_pi 0
vorn_reduce_half_pi_with_tail:          # x            rho in xmm3
        reduce_half_pi 1

# sin x or cos x from r and the quadrant q in eax (n mod 4, plus 1 for the
# cosine), with |r| <= pi/4 and a hair beyond: sin r, cos r, -sin r, -cos r
# by q; no branch, since the quadrant of an argument is as good as random.
# With m = +-r for the sine and +-1 for the cosine, its sign q's, and
# z = r^2: m + m z P(z), P's coefficients in vorn_sin_kernel or
# vorn_cos_kernel from the highest degree down. P = L(z) + z^4 H(z): H, the
# first four coefficients, is 2^-22 of P at most and needs no more than a
# double, so the SSE unit sums it (in two halves at once, the x87's chain
# being the longer) while the x87 sums L, its last three coefficients pairs
# of doubles, in 64 bits. The sign is taken into m while P is summed (exact, and no rounding
# differs), so that none is left after the last addition.
# Where r is 0, the result is m + m: m + m z P would turn -0 into +0.
#   [rsp]  z as a double, then z^4 H                  r
vorn_sin_or_cos_of_reduced:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        mov     ecx, offset vorn_sin_kernel
        mov     edx, offset vorn_cos_kernel
        test    eax, 1
        cmovnz  ecx, edx                # the table
        fld1                            # 1 r
        fcmove  st, st(1)               # +-m r        m = r for the sine
        and     eax, 3
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # m r   exact
        fxch    st(1)                   # r m
        fmul    st, st(0)               # z m          z = r^2
        fst     qword ptr [rsp]         # z m
        movsd   xmm0, qword ptr [rsp]   # xmm0: z
        movsd   xmm1, qword ptr [rcx]   # xmm1: h0     the first coefficient
        mulsd   xmm1, xmm0
        addsd   xmm1, qword ptr [rcx + 8]   # xmm1: h0 z + h1
        movsd   xmm2, qword ptr [rcx + 16]
        mulsd   xmm2, xmm0
        addsd   xmm2, qword ptr [rcx + 24]  # xmm2: h2 z + h3
        mulsd   xmm0, xmm0              # xmm0: z^2
        mulsd   xmm1, xmm0
        addsd   xmm1, xmm2              # xmm1: H      (h0 z + h1) z^2 + h2 z + h3
        mulsd   xmm0, xmm0              # xmm0: z^4
        mulsd   xmm1, xmm0              # xmm1: z^4 H
        movsd   qword ptr [rsp], xmm1
        fld     qword ptr [rcx + 32]    # p z m        the fifth coefficient
        .irp    k, 5, 7, 9
        fmul    st, st(1)               # p*z z m
        fadd    qword ptr [rcx + 8*\k + 8]  # p z m   the low part,
        fadd    qword ptr [rcx + 8*\k]      # p z m   then the high
        .endr
        fadd    qword ptr [rsp]         # P z m        L + z^4 H
        fmulp   st(1), st               # P*z m
        fmul    st, st(1)               # t m          t = m z P
        fldz                            # 0 t m
        fucomip st, st(2)               # t m          ZF: m is 0
        fcmove  st, st(1)               # t' m         t' = m where m is 0
        faddp   st(1), st               # sin x or cos x
        pop     rcx
        pop     rcx
        ret

        .globl  vorn_sin
vorn_sin:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        jmp     vorn_sin_or_cos_of_reduced  # sin x
1:      fsin                            # an infinity's invalid operation, or the NaN
        ret

        .globl  vorn_cos
vorn_cos:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        add     eax, 1                  # cos x = sin(x + pi/2)
        jmp     vorn_sin_or_cos_of_reduced  # cos x
1:      fcos                            # an infinity's invalid operation, or the NaN
        ret

# With z r on the x87 stack and z as a double in xmm0: G z r, for the
# polynomial G of vorn_tan_kernel's layout at \g, and 1 + z P(z) as 80 bits
# at [rsp+24] for a kernel P of vorn_sin_or_cos_of_reduced's at \k. The four
# highest coefficients of each in the SSE unit (xmm0 to xmm2, [rsp+8] and
# [rsp+16]), the rest on the x87.                      z r
.macro  tan_or_cot_polynomials g, k
        movsd   xmm1, qword ptr [\g]    # xmm1: hg
        movsd   xmm2, qword ptr [\k]    # xmm2: hk
        .irp    i, 1, 2, 3
        mulsd   xmm1, xmm0
        addsd   xmm1, qword ptr [\g + 8*\i]  # xmm1: hg = hg*z + next
        mulsd   xmm2, xmm0
        addsd   xmm2, qword ptr [\k + 8*\i]  # xmm2: hk = hk*z + next
        .endr
        mulsd   xmm0, xmm0              # xmm0: z^2
        mulsd   xmm0, xmm0              # xmm0: z^4
        mulsd   xmm1, xmm0              # xmm1: z^4 HG
        mulsd   xmm2, xmm0              # xmm2: z^4 HK
        movsd   qword ptr [rsp+8], xmm1
        movsd   qword ptr [rsp+16], xmm2
        fld     qword ptr [\k + 32]     # p z r        the fifth coefficient
        .irp    i, 5, 7, 9
        fmul    st, st(1)               # p*z z r
        fadd    qword ptr [\k + 8*\i + 8]  # p z r    the low part,
        fadd    qword ptr [\k + 8*\i]      # p z r    then the high
        .endr
        fadd    qword ptr [rsp+16]      # P z r
        fmul    st, st(1)               # z*P z r
        fadd    dword ptr [vorn_exp_shifts + 12]  # 1+zP z r
        fstp    tbyte ptr [rsp+24]      # z r
        fld     qword ptr [\g + 32]     # p z r
        .irp    i, 5, 7, 9
        fmul    st, st(1)               # p*z z r
        fadd    qword ptr [\g + 8*\i + 8]  # p z r
        fadd    qword ptr [\g + 8*\i]      # p z r
        .endr
        fadd    qword ptr [rsp+8]       # G z r
.endm

# tan x or cot x from r + rho and n mod 4 in eax, with |r| <= pi/4 and a
# hair beyond, rho in xmm3 as a double (below half an ulp of r); ecx 0 for
# tan, 1 for cot. tan x is tan r for an even quadrant, -cot r for an odd
# one; cot x is cot r or -tan r. With z = r^2, E and F of vorn_tan_kernel
# and vorn_cot_kernel (scripts/tan_kernel.py):
#   tan r = r + r^3/3 + r z^2 E(z) / cos r,
#   cot r = 1/r - r/3 - r z F(z) / (sin r / r),
# the last terms a twentieth and a hundredth of the result at most, so that
# the leading terms are what must be good to 2^-64 of the result, and they
# are taken apart so that their sum is exact but for the last rounding:
# - T, r^3/3 or r/3 cut to 32 bits (from doubles in the SSE unit), and
#   r^3/3 - T or r/3 - T exactly from rh, r cut to 21 bits, and rl = r - rh:
#   rh^3 - 3T and r - 3T are exact, r^3 = rh^3 + rl (r^2 + r rh + rh^2);
# - 1/r as q0 + e, q0 1/r cut to 21 bits (from a division in the SSE unit),
#   e = (1 - q0 (r + rho)) / r from 1 - q0 rh, exact, and q0 (rl + rho),
#   2^-20 at most and rounded to a double;
# - r + T and q0 - T as a sum s and what it rounds off (Fast2Sum);
# - rho as rho sec^2 r and -rho (csc^2 r - 1/r^2) (vorn_tan_tails), the rest
#   of its share in e.
# The branch between the two forms is as good as random: it comes after
# the polynomials, which it does not undo where it is mispredicted; the
# table of each form's pair through edx, the terms of both forms in the
# SSE unit meanwhile, each form's own on the x87 after the branch.
# The cotangent's small terms are all summed in the SSE unit, each within
# 2^-72 of the result, so that after the branch it takes one division, one
# subtraction and one addition.
#   [rsp]  z as a double, then (cot) k = e - (r/3 - T) + d - rho (csc^2 r -
#   1/r^2), d what q0 - T rounds off   [rsp+8]  1, then z^4 HG, then j =
#   r^3/3 - T + rho sec^2 r (tan)   [rsp+16]  z^4 HK, then (cot) s = q0 - T
#   as a double   [rsp+24]  cos r or sin r / r as 80 bits   [rsp+40]  r as
#   a double, then rh   [rsp+48]  3T   [rsp+56]  T   [rsp+64]  rl, then
#   (r^3 - rh^3)/3 + rho sec^2 r                           r
        .set    kTanPushes, 18          # 72 bytes at [rsp] in either mode
        .set    kTanBlock, 176          # a form's two tables in vorn_tan_kernel
vorn_tan_or_cot_of_reduced:
        .rept   kTanPushes
        push    rdx
        .endr
        xor     ecx, eax
        and     ecx, 1                  # 1 where the quadrant asks for the cotangent's form
        fst     qword ptr [rsp+40]      # r
        fld     st(0)                   # r r
        fmul    st, st(0)               # z r          z = r^2
        fst     qword ptr [rsp]         # z r
        movsd   xmm0, qword ptr [rsp]   # xmm0: z
        ucomisd xmm0, qword ptr [vorn_tan_constants + 16]
        jb      3f                      # |r| below 2^-500, or 0
        movsd   xmm1, qword ptr [vorn_tan_constants + 8]
        movsd   qword ptr [rsp+8], xmm1 # 1
        movsd   xmm5, qword ptr [rsp+40]  # xmm5: rd     r as a double
        pcmpeqd xmm7, xmm7
        psllq   xmm7, 32                # xmm7: a mask keeping a double's top 21 bits
        pcmpeqd xmm6, xmm6
        psllq   xmm6, 21                # xmm6: one keeping the top 32
        movsd   xmm4, qword ptr [rsp + 8*rcx]  # xmm4: z for tan, 1 for cot
        mulsd   xmm4, xmm5
        mulsd   xmm4, qword ptr [vorn_tan_constants + 24]  # xmm4: about r^3/3 or r/3
        andpd   xmm4, xmm6              # xmm4: T
        movsd   qword ptr [rsp+56], xmm4
        movapd  xmm1, xmm4
        mulsd   xmm1, qword ptr [vorn_tan_constants + 32]  # xmm1: 3T   exact
        movsd   qword ptr [rsp+48], xmm1
        movsd   xmm6, qword ptr [vorn_tan_constants + 8]  # xmm6: 1
        divsd   xmm6, xmm5              # xmm6: qd     1/rd
        movapd  xmm2, xmm7
        andpd   xmm2, xmm5              # xmm2: rh
        movsd   qword ptr [rsp+40], xmm2
        fld     st(1)                   # r z r
        fsub    qword ptr [rsp+40]      # rl z r       exact, 43 bits
        fstp    qword ptr [rsp+64]      # z r
        addsd   xmm5, xmm2              # xmm5: rd + rh
        mulsd   xmm5, xmm2
        addsd   xmm5, xmm0              # xmm5: r^2 + r rh + rh^2
        mulsd   xmm5, qword ptr [rsp+64]  # xmm5: r^3 - rh^3
        mulsd   xmm5, qword ptr [vorn_tan_constants + 24]
        andpd   xmm7, xmm6              # xmm7: q0     qd cut to 21 bits
        movsd   xmm4, qword ptr [8*rcx + vorn_tan_tails]  # xmm4: t   the form's row
        .irp    i, 1, 2, 3
        mulsd   xmm4, xmm0
        addsd   xmm4, qword ptr [8*rcx + vorn_tan_tails + 16*\i]  # xmm4: t = t*z + next
        .endr
        mulsd   xmm4, xmm3              # xmm4: rho sec^2 r, or rho (csc^2 r - 1/r^2)
        movsd   xmm2, qword ptr [rsp+64]  # xmm2: rl
        addsd   xmm5, xmm4
        movsd   qword ptr [rsp+64], xmm5  # (r^3 - rh^3)/3 + rho sec^2 r
        movapd  xmm5, xmm2              # xmm5: rl     past the polynomials
        imul    edx, ecx, kTanBlock
        add     edx, offset vorn_tan_kernel  # the form's two tables
        tan_or_cot_polynomials rdx, rdx+88   # G z r
        # The cotangent's terms after the polynomials, whose SSE part is on
        # the way to the result and goes first.
        movsd   xmm1, qword ptr [rsp+48]
        subsd   xmm1, qword ptr [rsp+40]
        subsd   xmm1, xmm5              # xmm1: 3T - r   exact, 34 bits at most
        mulsd   xmm1, qword ptr [vorn_tan_constants + 24]  # xmm1: T - r/3
        movsd   xmm2, qword ptr [rsp+40]
        mulsd   xmm2, xmm7              # xmm2: q0 rh  exact, 42 bits, within 2^-19 of 1
        subsd   xmm2, qword ptr [vorn_tan_constants + 8]  # xmm2: q0 rh - 1   exact
        addsd   xmm5, xmm3
        mulsd   xmm5, xmm7              # xmm5: q0 (rl + rho)
        addsd   xmm2, xmm5              # xmm2: -u     u = 1 - q0 (r + rho)
        mulsd   xmm2, xmm6              # xmm2: -e     e = u/r: 1/(r + rho) = q0 + e
        subsd   xmm1, xmm4              # xmm1: -(r/3 - T) - rho (csc^2 r - 1/r^2)   2^-30 at most
        movsd   xmm4, qword ptr [rsp+56]  # xmm4: T
        movapd  xmm6, xmm7
        subsd   xmm6, xmm4              # xmm6: s      q0 - T rounded
        movsd   qword ptr [rsp+16], xmm6
        subsd   xmm7, xmm6
        subsd   xmm7, xmm4              # xmm7: d      (q0 - s) - T, exact
        addsd   xmm7, xmm1              # xmm7: the small terms, rounded far below e's digits
        subsd   xmm7, xmm2              # xmm7: k      e taken last, one rounding at its size
        movsd   qword ptr [rsp], xmm7
        test    ecx, ecx
        jnz     1f
        fmul    st, st(1)               # zE z r
        fmulp   st(1), st               # N r          N = z^2 E
        fld     tbyte ptr [rsp+24]      # cos r  N r
        movsd   qword ptr [rsp+32], xmm0  # 8 whole bytes where the pops read the 80 bits' top
        fdivp   st(1), st               # N/cos r  r
        fld     qword ptr [rsp+40]      # rh N/cos r  r
        fmul    st, st(0)               # rh^2 N/cos r  r
        fmul    qword ptr [rsp+40]      # rh^3 N/cos r  r   exact, 63 bits
        fsub    qword ptr [rsp+48]      # rh^3-3T N/cos r  r   exact
        fmul    qword ptr [vorn_tan_constants + 24]  # (rh^3-3T)/3 N/cos r  r
        fadd    qword ptr [rsp+64]      # j N/cos r  r
        fstp    qword ptr [rsp+8]       # N/cos r  r
        fmul    st, st(1)               # c r          c = r z^2 E / cos r
        fld     st(1)                   # r c r
        fadd    qword ptr [rsp+56]      # s c r        s = r + T rounded
        fsub    st(2), st               # s c r-s
        fxch    st(2)                   # r-s c s
        fadd    qword ptr [rsp+56]      # d c s        d = (r - s) + T, exact
        fadd    qword ptr [rsp+8]       # d+j c s
        faddp   st(1), st               # d+j+c  s
        faddp   st(1), st               # tan(r + rho)
        jmp     2f
1:      fmulp   st(1), st               # N r          N = z F
        fmulp   st(1), st               # rN
        fld     tbyte ptr [rsp+24]      # w rN         w = sin r / r
        movsd   qword ptr [rsp+32], xmm0  # 8 whole bytes where the pops read the 80 bits' top
        fdivp   st(1), st               # c            c = r z F / w
        fsubr   qword ptr [rsp]         # k-c
        fadd    qword ptr [rsp+16]      # cot(r + rho)   s + k - c
2:      and     eax, 1
        add     eax, eax                # 2 for an odd quadrant
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # tan x or cot x
        .rept   kTanPushes
        pop     rdx
        .endr
        ret
3:      fstp    st(0)                   # r            tan r is r and cot r 1/r to 2^-1000 of it
        test    ecx, ecx
        jz      2b
        fld1                            # 1 r
        fdivrp  st(1), st               # 1/r          division by zero where r is 0
        jmp     2b

        .globl  vorn_tan
vorn_tan:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce_with_tail   # r            eax = n mod 4, rho in xmm3
        xor     ecx, ecx                # the tangent
        jmp     vorn_tan_or_cot_of_reduced  # tan x
1:      fptan                           # 1 x          an infinity's invalid operation, or the NaN
        fstp    st(0)                   # tan x
        ret

        .globl  vorn_cot
vorn_cot:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce_with_tail   # r            eax = n mod 4, rho in xmm3
        mov     ecx, 1                  # the cotangent
        jmp     vorn_tan_or_cot_of_reduced  # cot x
1:      fptan                           # 1 x          an infinity's invalid operation, or the NaN
        fdivrp  st(1), st               # cot x
        ret

        .section .note.GNU-stack, "", @progbits
