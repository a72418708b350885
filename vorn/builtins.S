# The built-in functions, called by generated routines through the slots of
# ExprFunctionTable. Each takes its operand(s) on the x87 stack (a
# two-operand one its first operand in ST1, its second in ST0) and leaves its
# result in ST0; the x87 registers each needs beyond its operands are listed in
# builtins.h.
#
# The same bytes run in 32-bit and in 64-bit mode: integer registers only
# eax, ecx, edx, and of the SSE unit's only xmm0 to xmm2, which every
# caller leaves to its callees in both modes; temporaries by push/pop (8
# bytes at [rsp] after two pushes in either mode); memory at [rsp] and
# [rsp+disp8], and data in the tables below, named by their absolute
# addresses through a SIB byte, or through a register that holds one; no
# inc/dec; no arithmetic on the stack pointer.
#
# Comments show the x87 stack after each instruction, top first.

        .intel_syntax noprefix

# Bounds in single precision, stored at [rsp] as immediates and loaded from there.
        .set    kSingle32, 0x42000000           # 32
        .set    kSingle64, 0x42800000           # 64
        .set    kSingle2To16, 0x47800000        # 2^16
        .set    kSingle2To30, 0x4E800000        # 2^30
        .set    kSingle2To32, 0x4F800000        # 2^32
        .set    kSingle2To63, 0x5F000000        # 2^63
        .set    kSingle2To80, 0x67800000        # 2^80
        .set    kSingleBelowQuarterPi, 0x3F490FDA  # 0.78539812, the single below pi/4
# pow squares integral exponents up to this. Each squaring doubles the
# relative error before it, so n squared and multiplied out is off by about
# 2n rounding errors of 2^-64: an ulp of a double by n = 1000, 2^-58 at 64.
# Beyond it, 2^(n log2|a|) (vorn_power_of_positive) keeps to about 2^-64,
# and every power of two is exact that way; no other base has a power
# beyond the 64th that is a double.
        .set    kMostSquaredExponent, 64
        .set    kSingleTwentySevenAndAHalf, 0x41DC0000  # 27.5
# vorn_ten_powers holds 10^n for n from -kTenPowersBelowZero to as many above.
        .set    kTenPowersBelowZero, 350
        .set    kSingleBeyondTenPowers, 0x43AF8000    # 351
        .set    kSingleMinusHalf, 0xBF000000    # -0.5

        .text

# ---------------------------------------------------------------- helpers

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

# 2^(x*c), or with ecx = 1 2^(x*c - 1), for the constant c = ch + cl whose
# two doubles eax points at, ch with 32 significant bits. Halving before the
# scale lets only a result beyond the unit's range overflow. x*c rounded to
# 64 bits would be off by |x*c| 2^-64, a third of an ulp of the result at the
# double range's end: so x is split into xh, x rounded to 24 bits, and the
# rest; xh*ch is exact, and the rest goes into the fraction only: t = n + f
# with |f| <= 1/2 to about 2^-64 of 1. (xh goes through a single-precision
# store: an 80-bit store with its low half cleared and read back costs a
# failed store forwarding, three times the whole routine.) Where |x*ch|
# reaches 2^16 the result is beyond the x87's range either way, and x*c
# alone serves.
#   [rsp]  xh as a single
vorn_exp2_of_product:                   # x
        push    rax
        push    rax                     # 8 bytes at [rsp] in either mode
        fld     st(0)                   # x x
        fmul    qword ptr [rax]         # x*ch x
        fabs                            # |x*ch| x
        mov     dword ptr [rsp], kSingle2To16
        fld     dword ptr [rsp]         # 2^16 |x*ch| x
        fucomip st, st(1)               # |x*ch| x     flags: 2^16 against |x*ch|
        fstp    st(0)                   # x
        jbe     1f                      # |x*ch| >= 2^16, or not a number
        fst     dword ptr [rsp]         # x            x rounded to 24 bits
        fld     dword ptr [rsp]         # xh x
        fsub    st(1), st               # xh xl        xl = x - xh, exact
        fld     qword ptr [rax]         # ch xh xl
        fadd    qword ptr [rax+8]       # c xh xl      c = ch + cl to 64 bits
        fmulp   st(2), st               # xh xl*c
        fld     qword ptr [rax+8]       # cl xh xl*c
        fmul    st, st(1)               # xh*cl xh xl*c
        faddp   st(2), st               # xh s         s = xl*c + xh*cl, small
        fmul    qword ptr [rax]         # p s          p = xh*ch, exact
        fld     st(0)                   # p p s
        frndint                         # n p s
        fsub    st(1), st               # n p-n s      exact
        fxch    st(1)                   # p-n n s
        faddp   st(2), st               # n f          f = p - n + s
        single_power_of_two
        fxch    st(1)                   # f n
        f2xm1                           # 2^f-1 n
        fld1                            # 1 2^f-1 n
        faddp   st(1), st               # 2^f n
        scale_by_two_power              # 2^t n        halved by ecx
        fstp    st(1)                   # 2^t
        jmp     2f
1:      fld     qword ptr [rax]         # ch x
        fadd    qword ptr [rax+8]       # c x
        fmulp   st(1), st               # x*c
        test    ecx, ecx
        jz      3f
        fld1                            # 1 t
        fsubp   st(1), st               # t-1
3:      call    vorn_exp2_core          # 2^t
2:      pop     rcx
        pop     rcx
        ret

# e^x - 1, accurate near 0.                            x
vorn_expm1:
        fld     st(0)                   # x x
        fabs                            # |x| x
        fldln2                          # ln2 |x| x
        fucomip st, st(1)               # |x| x        flags: ln2 against |x|
        fstp    st(0)                   # x
        jbe     1f                      # |x| >= ln2: x*log2(e) beyond f2xm1's range
        fldl2e                          # log2(e) x
        fmulp   st(1), st               # t            t = x*log2(e)
        f2xm1                           # 2^t-1
        ret
1:      mov     eax, offset vorn_log2_e
        xor     ecx, ecx                # not halved
        call    vorn_exp2_of_product    # e^x          t kept to 2^-64 of 1
        fld1                            # 1 e^x
        fsubp   st(1), st               # e^x-1
        ret

# ln(1 + w), accurate near 0.                          w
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

# v / 2, exactly.                                      v
vorn_half:
        fld1                            # 1 v
        fchs                            # -1 v
        fxch    st(1)                   # v -1
        fscale                          # v/2 -1
        fstp    st(1)                   # v/2
        ret

# The reduction x needs, in eax: 0 below pi/4, where r = x; 1 where
# vorn_reduce_half_pi serves, up to 2^30; 2 for a finite |x| from 2^30 on
# (vorn_reduce_large); 3 for an infinity or a NaN, which the unit's own
# instructions turn into an invalid operation or pass on.
vorn_reduces:                           # x
        push    rax
        push    rax                     # 8 bytes at [rsp]
        xor     eax, eax
        fld     st(0)                   # x x
        fabs                            # |x| x
        mov     dword ptr [rsp], kSingle2To30
        fld     dword ptr [rsp]         # 2^30 |x| x
        fucomip st, st(1)               # |x| x        flags: 2^30 against |x|
        jbe     2f                      # |x| >= 2^30, or not a number
        mov     dword ptr [rsp], kSingleBelowQuarterPi
        fld     dword ptr [rsp]         # b |x| x      b just below pi/4
        fucomip st, st(1)               # |x| x        flags: b against |x|
        ja      1f                      # |x| < b
        mov     eax, 1
1:      fstp    st(0)                   # x
        pop     rcx
        pop     rcx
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
vorn_reduce_large:                      # x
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
        faddp   st(1), st               # f*2^62       f the fraction of 2x/pi
        mov     dword ptr [rsp+12], 0x20000000  # 2^-63
        fmul    dword ptr [rsp+12]      # f/2
        fldpi                           # pi f/2
        fmulp   st(1), st               # r            r = f*pi/2
        test    byte ptr [rsp+9], 0x80  # the sign of x
        jz      2f
        fchs                            # -r           x = -(n*pi/2 + r)
        neg     eax                     # -n
2:      and     eax, 3                  # the quadrant
        .rept   16
        pop     rcx
        .endr
        ret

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
vorn_reduce_half_pi:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fld     qword ptr [vorn_two_over_pi_double]  # 2/pi x
        fmul    st, st(1)               # 2x/pi x      n need only be the nearest but
                                        #              for a hair: r may pass pi/4 by 2^-24
        frndint                         # n x
        fist    dword ptr [rsp]         # n x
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
        fsubp   st(1), st               # r
        jmp     2f
1:      .irp    k, 2, 3, 4
        fld     dword ptr [vorn_half_pi_parts + 4*\k]  # p n r
        fmul    st, st(1)               # n*p n r      exact
        fsubp   st(2), st               # n r          r = r - n*p, exact
        .endr
        fld     qword ptr [vorn_half_pi_parts + 24]  # p6 n r   a double
        fmulp   st(1), st               # n*p6 r       rounded, 2^-100 of r at most
        fsubp   st(1), st               # r
2:      pop     rcx
        pop     rcx
        mov     eax, edx
        and     eax, 3                  # the quadrant
        ret

# sin r, for an even quadrant in eax, or cos r, for an odd one, with
# |r| <= pi/4 and a hair beyond; no branch, since the quadrant of an
# argument is as good as random. With m = r for the sine and 1 for the
# cosine, z = r^2: m + m z P(z), P's coefficients in vorn_sin_kernel or
# vorn_cos_kernel from the highest degree down. P = L(z) + z^4 H(z): H, the
# first four coefficients, is 2^-22 of P at most and needs no more than a
# double, so the SSE unit sums it at a third of the x87's latency while the
# x87 sums L, its last three coefficients pairs of doubles, in 64 bits.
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
        fcmove  st, st(1)               # m r          m = r for the sine
        fxch    st(1)                   # r m
        fmul    st, st(0)               # z m          z = r^2
        fst     qword ptr [rsp]         # z m
        movsd   xmm0, qword ptr [rsp]   # xmm0: z
        movsd   xmm1, qword ptr [rcx]   # xmm1: h      h = the first coefficient
        .irp    k, 1, 2, 3
        mulsd   xmm1, xmm0              # xmm1: h*z
        addsd   xmm1, qword ptr [rcx + 8*\k]  # xmm1: h   h = h*z + next
        .endr
        mulsd   xmm0, xmm0              # xmm0: z^2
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
        faddp   st(1), st               # sin r or cos r
        pop     rcx
        pop     rcx
        ret

# sin of x = r + n*pi/2 from r and the quadrant q = n mod 4 in eax:
# sin r, cos r, -sin r, -cos r.                        r
vorn_sin_quadrant:
        call    vorn_sin_or_cos_of_reduced  # sin r or cos r
        and     eax, 3
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # sin x
        ret

# Rounds ST0 to an integer with the rounding control in eax (bits 10-11),
# the caller's control word restored afterwards.       x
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

# ---------------------------------------------------------------- built-ins

vorn_sin:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        jmp     vorn_sin_quadrant       # sin x
1:      fsin                            # an infinity's invalid operation, or the NaN
        ret

vorn_cos:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        add     eax, 1                  # cos x = sin(x + pi/2)
        jmp     vorn_sin_quadrant       # cos x
1:      fcos                            # an infinity's invalid operation, or the NaN
        ret

# 1 and tan r above it, with x = r + n*pi/2 and n mod 4 in eax.   x
vorn_tan_parts:
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        fptan                           # 1 tan r
        ret
1:      xor     eax, eax                # n = 0
        fptan                           # an infinity's invalid operation, or the NaN
        ret

# tan x = tan r for an even quadrant, -1/tan r for an odd one.
vorn_tan:                               # x
        call    vorn_tan_parts          # 1 tan r
        test    eax, 1
        jnz     1f
        fstp    st(0)                   # tan x
        ret
1:      fdivrp  st(1), st               # 1/tan r
        fchs                            # -1/tan r
        ret

# cot x = 1/tan r for an even quadrant, -tan r for an odd one.
vorn_cot:                               # x
        call    vorn_tan_parts          # 1 tan r
        test    eax, 1
        jnz     1f
        fdivrp  st(1), st               # 1/tan x
        ret
1:      fstp    st(0)                   # tan r
        fchs                            # -tan r
        ret

vorn_asin:                              # x
        call    vorn_cosine_of_sine     # c x
        jmp     vorn_arctangent         # atan2(x, c)

vorn_acos:                              # x
        call    vorn_cosine_of_sine     # c x
        fxch    st(1)                   # x c
        jmp     vorn_arctangent         # atan2(c, x)

# The cosine that goes with the sine x, sqrt(1-x) sqrt(1+x), pushed above
# x; shared by asin and acos. Two roots rather than the root of a product:
# for any |x| > 1 one of them is the invalid operation, and nothing can
# overflow on the way.
vorn_cosine_of_sine:                    # x
        fld1                            # 1 x
        fsub    st, st(1)               # 1-x x
        fsqrt                           # √(1-x) x     invalid for x > 1
        fld1                            # 1 √(1-x) x
        fadd    st, st(2)               # 1+x √(1-x) x
        fsqrt                           # √(1+x) √(1-x) x    invalid for x < -1
        fmulp   st(1), st               # c x
        ret

vorn_atan:                              # x
        fld1                            # 1 x
        jmp     vorn_arctangent         # atan2(x, 1)

# atan2(y, x) as the unit's fpatan gives it, but for finite operands not
# both 0 from a table of our own: with a = min(|x|, |y|) / max(|x|, |y|),
# atan2(|y|, |x|) = off + sign * atan a by the quadrant (vorn_atan_quadrants),
# atan a = atan c + atan t for c = j/256 nearest a and t = (a - c)/(1 + a c),
# atan c from vorn_atan_table as two doubles, atan t = t + t^3 Q(t^2) with
# Q in doubles from the SSE unit; the sign of y last. off + sign * (high
# part of atan c) is exact; the rest is below 2^-8 of it.
#   [rsp]  j      [rsp+8]  t as a double, then t^3 Q
vorn_arctangent:                        # x y
        fxam                            # x y          C1: the sign; C0: infinity or NaN
        fnstsw  ax
        mov     edx, eax                # x's class
        fxch    st(1)                   # y x
        fxam
        fnstsw  ax                      # y's class
        fxch    st(1)                   # x y
        mov     ecx, eax
        or      ecx, edx
        test    ecx, 0x0100             # C0 of either
        jnz     2f
        mov     ecx, eax
        and     ecx, edx
        test    ecx, 0x4000             # C3 of both: 0 or denormal
        jz      1f
        mov     ecx, eax
        or      ecx, edx
        test    ecx, 0x0400             # C2 of neither: both 0
        jz      2f
1:      push    rax
        push    rax
        push    rax
        push    rax                     # 16 bytes at [rsp]
        shr     eax, 8
        and     eax, 2                  # 2 where y < 0
        mov     dword ptr [rsp+4], eax
        shr     edx, 8
        and     edx, 2                  # 2 where x < 0
        fabs                            # |x| y
        fxch    st(1)                   # y |x|
        fabs                            # |y| |x|
        fxch    st(1)                   # |x| |y|
        fucomi  st, st(1)               # flags: |x| against |y|
        fld     st(1)                   # |y| |x| |y|
        fcmovnb st, st(1)               # M |x| |y|    M = the larger
        fxch    st(2)                   # |y| |x| M
        fcmovb  st, st(1)               # m |x| M      m = the smaller
        fstp    st(1)                   # m M
        setb    cl                      # 1 where |x| < |y|
        movzx   ecx, cl
        or      edx, ecx                # the quadrant
        fdivrp  st(1), st               # a            a = m/M
        fld     st(0)                   # a a
        fmul    dword ptr [vorn_atan_rows]  # 256a a
        frndint                         # j a
        fist    dword ptr [rsp]         # j a
        fmul    dword ptr [vorn_atan_rows + 4]  # c a   c = j/256
        fld     st(0)                   # c c a
        fmul    st, st(2)               # a*c c a
        fadd    dword ptr [vorn_atan_rows + 8]  # 1+a*c c a
        fxch    st(1)                   # c 1+a*c a
        fsubp   st(2), st               # 1+a*c a-c    exact
        fdivp   st(1), st               # t
        fst     qword ptr [rsp+8]       # t
        movsd   xmm0, qword ptr [rsp+8] # xmm0: t
        movapd  xmm1, xmm0
        mulsd   xmm1, xmm0              # xmm1: z      z = t^2
        movsd   xmm2, qword ptr [vorn_atan_series + 16]  # xmm2: -1/7
        mulsd   xmm2, xmm1
        addsd   xmm2, qword ptr [vorn_atan_series + 8]   # xmm2: 1/5 - z/7
        mulsd   xmm2, xmm1
        addsd   xmm2, qword ptr [vorn_atan_series]       # xmm2: Q
        mulsd   xmm2, xmm1              # xmm2: z Q
        mulsd   xmm2, xmm0              # xmm2: t^3 Q
        movsd   qword ptr [rsp+8], xmm2
        fadd    qword ptr [rsp+8]       # atan t
        mov     eax, dword ptr [rsp]    # j
        add     eax, eax                # the row in quadwords
        lea     edx, [rdx + 2*rdx]      # the quadrant's row in quadwords
        fadd    qword ptr [8*rax + vorn_atan_table + 8]   # s    s = atan t + low part
        fmul    qword ptr [8*rdx + vorn_atan_quadrants + 16]  # sign*s
        fadd    qword ptr [8*rdx + vorn_atan_quadrants + 8]   # sign*s + off low
        fld     qword ptr [8*rax + vorn_atan_table]  # h .   h = high part of atan c
        fmul    qword ptr [8*rdx + vorn_atan_quadrants + 16]  # sign*h .
        fadd    qword ptr [8*rdx + vorn_atan_quadrants]       # off + sign*h .   exact
        faddp   st(1), st               # atan2(|y|, |x|)
        mov     eax, dword ptr [rsp+4]
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # atan2(y, x)
        pop     rcx
        pop     rcx
        pop     rcx
        pop     rcx
        ret
2:      fpatan                          # atan2(y, x)  infinities, NaNs, two zeros
        ret

# On |x|: for x far below 0, e^x - 1 rounds to -1 and u/(u+1) would divide
# by zero (or lose every digit just above that).
vorn_sinh:                              # x
        fxam                            # C1 = sign of x
        fnstsw  ax
        mov     edx, eax                # the sign kept in dh (bit 1) to the end
        fabs                            # |x|
        mov     ecx, kSingle32
        call    vorn_at_least           # |x|          eax = 1 from 32 on
        test    eax, eax
        jz      2f
        call    vorn_half_exp           # sinh |x|     (e^-|x| is below its last bit)
        jmp     1f
2:      call    vorn_expm1              # u            u = e^|x| - 1
        fld1                            # 1 u
        fadd    st, st(1)               # u+1 u
        fdivr   st, st(1)               # u/(u+1) u
        faddp   st(1), st               # u + u/(u+1)  = e^|x| - e^-|x|
        call    vorn_half               # sinh |x|
1:      test    dh, 2
        jz      3f                      # x positive
        fchs                            # sinh x for negative x
3:      ret

# From |x| = 32 on, e^-|x| is 2^-92 of e^|x|, below its last bit: cosh and sinh
# are e^|x| / 2, taken as 2^(|x| log2 e - 1) so that only a result beyond
# the unit's range overflows.
vorn_cosh:                              # x
        fabs                            # |x|
        mov     ecx, kSingle32
        call    vorn_at_least           # |x|          eax = 1 from 32 on
        test    eax, eax
        jnz     vorn_half_exp
        call    vorn_exp                # v            v = e^|x|
        fld1                            # 1 v
        fdiv    st, st(1)               # 1/v v
        faddp   st(1), st               # v + 1/v
        jmp     vorn_half               # cosh x

# e^a / 2 for a large a.                               a
vorn_half_exp:
        mov     eax, offset vorn_log2_e
        mov     ecx, 1                  # halved: 2^(a log2 e - 1)
        jmp     vorn_exp2_of_product    # e^a / 2

# eax = 1 for a >= the single-precision bound in ecx, else 0; ecx is lost. a
vorn_at_least:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        mov     dword ptr [rsp], ecx    # the bound
        fld     dword ptr [rsp]         # bound a
        pop     rcx
        pop     rcx
        xor     eax, eax
        fucomip st, st(1)               # a            flags: bound against a
        ja      1f                      # a < bound
        mov     eax, 1
1:      ret

# From |x| = 64 on, tanh x is ±1 to the last bit; -2|x| could overflow.
vorn_tanh:                              # x
        fxam                            # C1 = sign of x
        fnstsw  ax
        mov     edx, eax                # the sign kept in dh (bit 1) to the end
        fabs                            # |x|
        mov     ecx, kSingle64
        call    vorn_at_least           # |x|          eax = 1 from 64 on
        test    eax, eax
        jz      2f
        fstp    st(0)                   # (empty)
        fld1                            # 1            tanh |x|
        jmp     3f
2:      fchs                            # -|x|
        fadd    st, st(0)               # -2|x|
        call    vorn_expm1              # u            u = e^-2|x| - 1, in (-1, 0]
        fld1                            # 1 u
        fadd    st, st(0)               # 2 u
        fadd    st, st(1)               # u+2 u
        fdivr   st, st(1)               # u/(u+2) u    = tanh(-|x|)
        fstp    st(1)                   # tanh(-|x|)
        fchs                            # tanh |x|
3:      test    dh, 2
        jz      4f                      # x positive
        fchs                            # tanh x for negative x
4:      ret

# x limited to 2^80 in magnitude first: e^x is beyond the unit's range from
# far below on either side, but x log2(e) could overflow where e^x is 0.
vorn_exp:                               # x
        call    vorn_clamp_exponent     # x
        mov     eax, offset vorn_log2_e
        xor     ecx, ecx                # not halved
        jmp     vorn_exp2_of_product    # e^x

vorn_exp2:                              # x
        jmp     vorn_exp2_core          # 2^x

# An integral x up to 350 in magnitude takes 10^x from vorn_ten_powers:
# exact up to 10^27, and rounded to odd at 64 bits beyond, so that the double
# it rounds to is the correctly rounded one (2^(x log2 10) fell just short
# of 100 at 2, and floor(exp10(2)) was 99; at 126 the product's last bit
# decides between two doubles). Any other x takes 2^(x log2 10).
vorn_exp10:                             # x
        fld     st(0)                   # x x
        frndint                         # [x] x
        fucomip st, st(1)               # x            flags: [x] against x
        jne     1f                      # x not integral
        jp      1f                      # x not a number
        fld     st(0)                   # x x
        fabs                            # |x| x
        mov     ecx, kSingleBeyondTenPowers
        call    vorn_at_least           # |x| x        eax = 1 beyond the table
        fstp    st(0)                   # x
        test    eax, eax
        jnz     1f
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fistp   dword ptr [rsp]         # (empty)
        mov     eax, dword ptr [rsp]    # n
        pop     rcx
        pop     rcx
        add     eax, kTenPowersBelowZero   # the row
        lea     eax, [rax + 4*rax]      # 5 times the row: ten bytes a row
        fld     tbyte ptr [2*rax + vorn_ten_powers]  # 10^n
        ret
1:      call    vorn_clamp_exponent     # x            as in exp
        mov     eax, offset vorn_log2_ten
        xor     ecx, ecx                # not halved
        jmp     vorn_exp2_of_product    # 10^x

# With w in ST0 (|w| <= 2^-6) and 8 bytes free at [rsp + \slot]: pushes
# t = ln(1 + w) - w = w^2 L(w) + w^5 H(w), from vorn_log_kernel. L, the last
# three coefficients (pairs of doubles), the x87 sums in 64 bits; H, the
# first six, is 2^-32 of t at most and needs no more than a double, so the
# SSE unit sums it meanwhile at a third of the latency.       w
.macro  log1p_tail slot
        fst     qword ptr [rsp + \slot] # w
        movsd   xmm0, qword ptr [rsp + \slot]  # xmm0: w
        movsd   xmm1, qword ptr [vorn_log_kernel]  # xmm1: h
        .irp    k, 1, 2, 3, 4, 5
        mulsd   xmm1, xmm0
        addsd   xmm1, qword ptr [vorn_log_kernel + 8*\k]  # xmm1: h = h*w + next
        .endr
        movapd  xmm2, xmm0
        mulsd   xmm2, xmm0              # xmm2: w^2
        mulsd   xmm2, xmm2              # xmm2: w^4
        mulsd   xmm2, xmm0              # xmm2: w^5
        mulsd   xmm1, xmm2              # xmm1: w^5 H
        movsd   qword ptr [rsp + \slot], xmm1
        fld     qword ptr [vorn_log_kernel + 48]  # l w
        fadd    qword ptr [vorn_log_kernel + 56]  # l w      w^4's pair
        .irp    k, 8, 10
        fmul    st, st(1)               # l*w w
        fadd    qword ptr [vorn_log_kernel + 8*\k + 8]  # l w  the low part,
        fadd    qword ptr [vorn_log_kernel + 8*\k]      # l w  then the high
        .endr
        fmul    st, st(1)               # L*w w
        fmul    st, st(1)               # w^2 L w
        fadd    qword ptr [rsp + \slot] # t w
.endm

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

vorn_log2:                              # x
        fld1                            # 1 x
        fxch    st(1)                   # x 1
        fyl2x                           # log2(x)
        ret

vorn_sqrt:                              # x
        fsqrt                           # sqrt x       invalid below 0
        ret

vorn_sqr:                               # x
        fmul    st, st(0)               # x*x
        ret

vorn_abs:                               # x
        fabs                            # |x|
        ret

vorn_neg:                               # x
        fchs                            # -x
        ret

vorn_sign:                              # x
        fldz                            # 0 x
        fucomip st, st(1)               # x            flags: 0 against x
        je      1f                      # zero keeps its sign
        fstp    st(0)                   # (empty)
        fld1                            # 1
        jb      1f                      # 0 < x
        fchs                            # -1
1:      ret

vorn_round:                             # x
        frndint                         # x rounded by the control word (nearest even)
        ret

vorn_trunc:                             # x
        mov     eax, 0x0C00             # toward zero
        jmp     vorn_round_with

vorn_floor:                             # x
        mov     eax, 0x0400             # down
        jmp     vorn_round_with

vorn_ceil:                              # x
        mov     eax, 0x0800             # up
        jmp     vorn_round_with

vorn_frac:                              # x
        fld     st(0)                   # x x
        call    vorn_trunc              # trunc(x) x
        fsubp   st(1), st               # x - trunc(x)
        ret

# asinh a = ln(1 + w), w = a + a²/(1 + sqrt(1 + a²)), exact near 0; from
# 2^32 on, where a² could leave the unit's range, ln 2a (off by 1/(4a²)).
vorn_asinh:                             # x
        fxam                            # C1 = sign of x
        fnstsw  ax
        mov     edx, eax                # the sign kept in dh (bit 1) to the end
        fabs                            # a            a = |x|
        mov     ecx, kSingle2To32
        call    vorn_at_least           # a            eax = 1 from 2^32 on
        test    eax, eax
        jz      1f
        call    vorn_ln_twice           # asinh a      a² could leave the unit's range
        jmp     2f
1:      fld     st(0)                   # a a
        fmul    st, st(0)               # a² a
        fld1                            # 1 a² a
        fadd    st, st(1)               # 1+a² a² a
        fsqrt                           # r a² a
        fld1                            # 1 r a² a
        faddp   st(1), st               # 1+r a² a
        fdivp   st(1), st               # a²/(1+r) a
        faddp   st(1), st               # w            asinh a = ln(1 + w)
        call    vorn_log1p              # asinh a
2:      test    dh, 2
        jz      3f
        fchs                            # asinh x for negative x
3:      ret

# ln 2a: asinh a and acosh a from a = 2^32 on, where they differ from it by
# less than 1/(4a²), below the last bit.               a
vorn_ln_twice:
        fldln2                          # ln2 a
        fxch    st(1)                   # a ln2
        fyl2x                           # ln a
        fldln2                          # ln2 ln a
        faddp   st(1), st               # ln 2a
        ret

# ln(1 + w) with w = t + sqrt(t (t+2)), t = x - 1, exact near x = 1. The
# square root is taken of t and of t+2 apart: sqrt(t) is the invalid
# operation for any x below 1, however far, and the product cannot overflow.
vorn_acosh:                             # x
        mov     ecx, kSingle2To32
        call    vorn_at_least           # x            eax = 1 from 2^32 on
        test    eax, eax
        jnz     vorn_ln_twice           # ln 2x, off by 1/(4x²): t + s could overflow
        fld1                            # 1 x
        fsubp   st(1), st               # t            t = x - 1
        fld     st(0)                   # t t
        fsqrt                           # √t t         invalid for x < 1
        fld1                            # 1 √t t
        fadd    st, st(0)               # 2 √t t
        fadd    st, st(2)               # t+2 √t t
        fsqrt                           # √(t+2) √t t
        fmulp   st(1), st               # s t          s = √(t(t+2))
        faddp   st(1), st               # w            acosh x = ln(1 + w)
        jmp     vorn_log1p              # acosh x

# On |x|: near x = -1, ln(1 + 2x/(1-x)) would take the logarithm of a
# difference that has lost its digits.
vorn_atanh:                             # x
        fxam                            # C1 = sign of x
        fnstsw  ax                      # kept in ah (bit 1) to the end
        fabs                            # a            a = |x|
        fld1                            # 1 a
        fsub    st, st(1)               # 1-a a        exact near a = 1
        fdivp   st(1), st               # a/(1-a)      division by zero at a = 1
        fadd    st, st(0)               # 2a/(1-a)     doubled last: 2a could overflow
        call    vorn_log1p              # 2 atanh a    invalid for a > 1
        call    vorn_half               # atanh a
        test    ah, 2
        jz      1f                      # x positive
        fchs                            # atanh x for negative x
1:      ret

# cbrt x, and exactly d where x is the cube of a double d. With
# |x| = m 2^(3q + r), 1 <= m < 2, r in {0, 1, 2}: cbrt |x| = c 2^q for
# c = cbrt y, y = m 2^r (exact). The SSE unit starts c from a polynomial in
# m times 2^(r/3) (2^-22, vorn_cbrt_start) and takes one Newton step,
# (2c + y/c^2)/3, to 2^-44; the x87 takes the last, c - (c^3 - y)/(3c^2),
# to its own precision. Then d, c rounded to a double: where d^3 is y, d is
# the root. No step leaves [1, 8): nothing overflows before the scaling.
#   [rsp] q   [rsp+4] the sign (C1)   [rsp+8] m, c, d   [rsp+16] 3c^2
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
        fxtract                         # m E
        fxch    st(1)                   # E m
        fistp   dword ptr [rsp]         # m
        mov     edx, dword ptr [rsp]    # E
        lea     eax, [rdx + 24576]      # E + 3*8192, positive
        imul    eax, eax, 43691
        shr     eax, 17                 # floor((E + 24576)/3)
        sub     eax, 8192               # q = floor(E/3)
        mov     dword ptr [rsp], eax
        lea     ecx, [rax + 2*rax]      # 3q
        sub     edx, ecx                # r = E - 3q
        add     edx, edx                # r's row in quadwords
        fst     qword ptr [rsp+8]       # m
        fmul    qword ptr [8*rdx + vorn_cbrt_rows]  # y      y = m 2^r, exact
        movsd   xmm0, qword ptr [rsp+8] # xmm0: m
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
        lea     ecx, [rax + 126]
        cmp     ecx, 251
        ja      2f                      # |q| beyond a single's exponents
        add     eax, 127
        shl     eax, 23
        mov     dword ptr [rsp], eax    # 2^q as a single
        fmul    dword ptr [rsp]         # cbrt |x|
        jmp     3f
2:      fild    dword ptr [rsp]         # q c
        fxch    st(1)                   # c q
        fscale                          # c*2^q q
        fstp    st(1)                   # cbrt |x|
3:      mov     eax, dword ptr [rsp+4]
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # cbrt x
        .rept   6
        pop     rcx
        .endr
4:      ret

vorn_recip:                             # x
        fld1                            # 1 x
        fdivrp  st(1), st               # 1/x
        ret

# By the factors 180/pi and pi/180, so that only a result beyond the unit's
# range overflows.
vorn_deg:                               # x
        fldpi                           # pi x
        push    180
        fidivr  dword ptr [rsp]         # 180/pi x
        pop     rcx
        fmulp   st(1), st               # 180x/pi
        ret

vorn_rad:                               # x
        fldpi                           # pi x
        push    180
        fidiv   dword ptr [rsp]         # pi/180 x
        pop     rcx
        fmulp   st(1), st               # pi*x/180
        ret

vorn_atan2:                             # x y
        jmp     vorn_arctangent         # atan2(y, x)

vorn_min:                               # b a
        fucomi  st, st(1)               # b a          flags: b against a
        jb      1f
        fstp    st(0)                   # a
        ret
1:      fstp    st(1)                   # b
        ret

vorn_max:                               # b a
        fucomi  st, st(1)               # b a          flags: b against a
        ja      1f
        fstp    st(0)                   # a
        ret
1:      fstp    st(1)                   # b
        ret

# a^b: an integral b up to 64 in magnitude by repeated squaring (exact
# where the result is a double, negative bases included), any other b as
# 2^(b*log2 a), which raises the invalid operation for a negative base unless
# b is an integer. A negative b squares 1/a, so the partial results never
# leave the x87's range where the result does not.
vorn_pow:                               # b a
        fld     st(0)                   # b b a
        frndint                         # [b] b a
        fucomip st, st(1)               # b a          flags: [b] against b
        jne     .Lpow_real              # b not integral
        jp      .Lpow_real              # b not a number
        fldz                            # 0 b a
        fucomip st, st(1)               # b a          flags: 0 against b
        je      .Lpow_zero_exponent
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fld     st(0)                   # b b a
        fxtract                         # m k b a      b = m * 2^k
        fstp    st(0)                   # k b a
        fistp   dword ptr [rsp]         # b a
        cmp     dword ptr [rsp], 62
        jg      .Lpow_beyond_two_to_63  # |b| >= 2^63
        fld     st(0)                   # b b a
        fabs                            # |b| b a
        fistp   qword ptr [rsp]         # b a          n = |b|
        mov     eax, dword ptr [rsp]    # low half of n
        mov     edx, dword ptr [rsp+4]  # high half of n
        pop     rcx
        pop     rcx
        test    edx, edx
        jnz     .Lpow_large             # n >= 2^32
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        je      1f                      # a zero: squarings are exact and keep its sign
        cmp     eax, kMostSquaredExponent
        ja      .Lpow_large             # too many squarings to stay accurate
1:      fxch    st(1)                   # a b
        fldz                            # 0 a b
        fucomip st, st(2)               # a b          flags: 0 against b
        jbe     1f                      # b > 0
        fld1                            # 1 a b
        fdivrp  st(1), st               # 1/a b        division by zero for a zero base
1:      fld1                            # r a b        r = 1, the base in ST1
.Lpow_loop:
        shr     edx, 1
        rcr     eax, 1                  # n >>= 1, the bit shifted out in CF
        jnc     1f
        fmul    st, st(1)               # r*base base b
1:      mov     ecx, eax
        or      ecx, edx
        jz      .Lpow_done              # no bits left
        fxch    st(1)                   # base r b
        fmul    st, st(0)               # base² r b
        fxch    st(1)                   # r base² b
        jmp     .Lpow_loop
.Lpow_done:                             # r base b
        fstp    st(1)                   # r b
        fstp    st(1)                   # a^b
        ret
.Lpow_large:                            # b a          |b| = n > 64, an integer
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        jbe     .Lpow_real              # a >= 0
        fxch    st(1)                   # a b
        fabs                            # |a| b
        fxch    st(1)                   # b |a|
        test    eax, 1
        jz      .Lpow_real              # n even: the sign of a cancels
        call    .Lpow_real              # |a|^b
        fchs                            # a^b          n odd
        ret
.Lpow_zero_exponent:                    # b a
        fstp    st(0)                   # a
        fstp    st(0)                   # (empty)
        fld1                            # 1
        ret
.Lpow_beyond_two_to_63:                 # b a          k = 63 or more
        cmp     dword ptr [rsp], 63
        jne     .Lpow_even              # |b| >= 2^64: an even integer
        fld     st(0)                   # b b a
        fabs                            # |b| b a
        mov     dword ptr [rsp], kSingle2To63
        fsub    dword ptr [rsp]         # |b|-2^63 b a exact: an integer below 2^63
        fistp   qword ptr [rsp]         # b a
        mov     eax, dword ptr [rsp]    # its low half: bit 0 is the parity of b
        pop     rcx
        pop     rcx
        jmp     .Lpow_large             # an odd b keeps the sign of a
.Lpow_even:                             # b a
        pop     rcx
        pop     rcx
        fxch    st(1)                   # a b
        fabs                            # |a| b        the sign of a cancels
        fxch    st(1)                   # b |a|
.Lpow_real:                             # b a
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        je      .Lpow_zero_base
        call    vorn_clamp_exponent     # b a          |b| <= 2^80
        fxch    st(1)                   # a b
        fxam                            # a b          C2 alone: a > 0 normal; C3 C2: denormal
        fnstsw  ax
        and     ah, 0x47                # C3, C2, C1 (the sign), C0
        cmp     ah, 0x04
        je      vorn_power_of_positive
        cmp     ah, 0x44
        je      vorn_power_of_positive
        fyl2x                           # b*log2(a)    invalid for a < 0; an infinity or a NaN
        jmp     vorn_exp2_core          # a^b
.Lpow_zero_base:                        # b a          a = 0
        fstp    st(1)                   # b
        fldz                            # 0 b
        fucomip st, st(1)               # b            flags: 0 against b
        fstp    st(0)                   # (empty)
        fldz                            # 0
        jb      1f                      # b > 0: 0
        fld1                            # 1 0
        fdivrp  st(1), st               # 1/0          division by zero
1:      ret

# a^b for a finite a > 0 and |b| <= 2^80, as 2^(b log2 a). b log2 a reaches
# 1075 in magnitude before the result leaves the double range, so its
# rounding to 64 bits alone would cost up to 0.7 ulp: log2 a is taken to
# about 2^-74 of itself, as a 24-bit ch and a double cl, and
# vorn_exp2_of_product multiplies by b in parts.
#
# With a = m 2^E, 1 <= m < 2, and row j of vorn_log2_table, the one nearest
# 256 (m - 1): u = m r - 1 (exact for a double's m; an m of 64 bits is taken
# in two parts, since m r would need 75), log2 a = E - log2 r + log2(1 + u), and
# log2(1 + u) = log2(e) (u + q) with q = u^2 Q(u) from ln's kernel. Then,
# with uh = u to 24 bits and log2(e) = Kh + Kl (vorn_log2_e):
#   S = E + Lh                           exact
#   A = uh Kh                            exact
#   B = (u - uh + q) log2(e) + uh Kl + Ll   small
#   log2 a = S + A + B, S + A split into h + (S - h + A) exactly, since
#   |A| < 0.004 is less than |S| unless S is 0; then h + l, with l the rest,
#   into h' + l' so, since l may be 2^-9 of h.
#
# The frame, 32 bytes from [rsp] (8 pushes):
#   0  j; then ch as a single, and as a double   4  uh as a single
#   8  cl                                       16  b as 80 bits
        .set    kLog2Row, 24                    # bytes in a row of vorn_log2_table
vorn_power_of_positive:                 # a b
        .rept   8
        push    rax
        .endr
        fxch    st(1)                   # b a
        fstp    tbyte ptr [rsp+16]      # a            b kept
        fxtract                         # m E          a = m * 2^E
        fld1                            # 1 m E
        fsubr   st, st(1)               # m-1 m E
        fmul    dword ptr [vorn_log2_rows]  # v m E    v = 256 (m - 1), exact
        fsub    dword ptr [vorn_log2_rows + 4]  # v-1/2 m E
        fistp   dword ptr [rsp]         # m E          j = v - 1/2 rounded: 0 to 255
        mov     eax, dword ptr [rsp]
        lea     eax, [rax + 2*rax]      # 3j: the row in quadwords
        fst     dword ptr [rsp+4]       # m E          mh, m to 24 bits
        fsub    dword ptr [rsp+4]       # ml E         ml = m - mh, exact
        fmul    qword ptr [8*rax + vorn_log2_table + 16]  # ml*r E   exact: 40 bits by 11
        fld     dword ptr [rsp+4]       # mh ml*r E
        fmul    qword ptr [8*rax + vorn_log2_table + 16]  # mh*r ml*r E   exact
        fld1                            # 1 mh*r ml*r E
        fsubp   st(1), st               # mh*r-1 ml*r E   exact
        faddp   st(1), st               # u E          u = m r - 1: exact for a double's m,
                                        #              within 2^-64 of itself for any
        fxch    st(1)                   # E u
        fadd    qword ptr [8*rax + vorn_log2_table]  # S u   S = E + Lh, exact
        fxch    st(1)                   # u S
        log1p_tail 8                    # q u S        q = ln(1+u) - u
        fxch    st(1)                   # u q S
        fst     dword ptr [rsp+4]       # u q S        uh, u to 24 bits
        fsub    dword ptr [rsp+4]       # u-uh q S     exact
        faddp   st(1), st               # w S          w = u - uh + q
        fldl2e                          # log2(e) w S
        fmulp   st(1), st               # w*log2(e) S
        fld     dword ptr [rsp+4]       # uh . S
        fmul    qword ptr [vorn_log2_e + 8]  # uh*Kl . S
        faddp   st(1), st               # B S          without Ll yet
        fadd    qword ptr [8*rax + vorn_log2_table + 8]  # B S  B = ... + Ll
        fld     dword ptr [rsp+4]       # uh B S
        fmul    qword ptr [vorn_log2_e] # A B S        A = uh*Kh, exact
        fld     st(2)                   # S A B S
        fadd    st, st(1)               # h A B S      h = S + A
        fsub    st(3), st               # h A B S-h
        fxch    st(3)                   # S-h A B h
        faddp   st(1), st               # S-h+A B h    exact: what h left out
        faddp   st(1), st               # l h          log2 a = h + l
        fld     st(1)                   # h l h
        fadd    st, st(1)               # h' l h       h' = h + l: l may be 2^-9 of h
        fsub    st(2), st               # h' l h-h'
        fxch    st(2)                   # h-h' l h'
        faddp   st(1), st               # l' h'        exact: what h' left out
        fxch    st(1)                   # h' l'
        fst     dword ptr [rsp]         # h' l'        ch, h' to 24 bits
        fsub    dword ptr [rsp]         # h'-ch l'     exact
        faddp   st(1), st               # cl           below 2^-23 of ch
        fstp    qword ptr [rsp+8]       # (empty)
        fld     dword ptr [rsp]         # ch
        fstp    qword ptr [rsp]         # (empty)      ch as a double
        fld     tbyte ptr [rsp+16]      # b
        push    rsp
        pop     rax                     # the frame: ch at [rax], cl at [rax+8]
        xor     ecx, ecx                # not halved
        call    vorn_exp2_of_product    # a^b
        .rept   8
        pop     rcx
        .endr
        ret

# b limited to 2^80 in magnitude, its sign kept. Beyond that 2^(b log2 a)
# is 1 for a = 1 and beyond the unit's range either way for any other a, as
# before; but the product b log2 a itself could overflow where the result
# is 0. exp and exp10 limit their argument so too.     b
vorn_clamp_exponent:
        push    rax
        push    rax                     # 8 bytes at [rsp]
        mov     dword ptr [rsp], kSingle2To80
        fld     dword ptr [rsp]         # L b
        pop     rcx
        pop     rcx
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

# ---------------------------------------------------------------- the table

        .section .rodata
        .balign 4
# 2/pi rounded to a double, read by vorn_reduce_half_pi.
        .balign 8
vorn_two_over_pi_double:
        .double 0.63661977236758134308

# The coefficients of the kernels of sin, cos and ln, made by
# scripts/trig_kernels.sollya and scripts/log_kernel.sollya, and the bounds
# and signs their code reads.
        .balign 8
#include "vorn/trig_kernels.inc"
#include "vorn/log_kernel.inc"
vorn_ln_near_one:
        .float  0.015625                # 2^-6: ln takes the kernel below it
vorn_log2_rows:
        .float  256, 0.5                # pow's row of vorn_log2_table: 256 (m - 1) - 1/2 rounded
vorn_reduce_at_once:
        .float  0.0009765625            # 2^-10: the rest of pi/2 at once from here
vorn_atan_rows:
        .float  256, 0.00390625, 1      # 256, 1/256 and 1 for the arctangent's row
vorn_single_scales:
        .float  126                     # 2^n is a single, halved or not, for |n| below this
        .balign 8
vorn_cbrt_thirds:
        .double 0.33333333333333331, 3  # for cbrt's Newton steps
vorn_quadrant_signs:
        .float  1, 1, -1, -1            # sin x = +-sin r or +-cos r by n mod 4

# log2(e) and log2(10) as a double of 32 significant bits and the rest,
# read by vorn_exp2_of_product.
        .balign 8
vorn_log2_e:
        .quad   0x3FF7154765200000, 0x3DE705FC2EEFA200  # 1.4426950407214463 + 1.675e-10
vorn_log2_ten:
        .quad   0x400A934F09600000, 0x3E09A3715FC9257F  # 3.3219280941411853 + 7.462e-10

# Read by vorn_power_of_positive: a row of kLog2Row bytes for each 1/256
# of the significand, made by scripts/log2_table.sollya.
        .balign 8
vorn_log2_table:
#include "vorn/log2_table.inc"
        .size   vorn_log2_table, . - vorn_log2_table

# Read by vorn_arctangent, made by scripts/atan_table.sollya.
        .balign 8
#include "vorn/atan_table.inc"

# Read by vorn_cbrt, made by scripts/cbrt_table.sollya.
        .balign 8
#include "vorn/cbrt_table.inc"

# Read by vorn_exp10, made by scripts/ten_powers.py.
vorn_ten_powers:
#include "vorn/ten_powers.inc"
        .size   vorn_ten_powers, . - vorn_ten_powers

# Read by vorn_reduce_large.
        .balign 4
vorn_two_over_pi:
#include "vorn/two_over_pi.inc"
        .size   vorn_two_over_pi, . - vorn_two_over_pi

        .balign 4
        .globl  ExprFunctionTable
ExprFunctionTable:
#define BUILTIN(name, arity, extra, form, entry) .long entry;
#include "vorn/builtins.def"
#undef BUILTIN
        .long   0                                                   # end
        .size   ExprFunctionTable, . - ExprFunctionTable

        .section .note.GNU-stack, "", @progbits
