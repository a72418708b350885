# sin, cos, tan and cot: the reduction of the argument by pi/2 (in parts
# below 2^30, by the bits of 2/pi above) and the sine and cosine kernel.

#include "vorn/builtins/shared.inc"

        .text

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
        fadd    dword ptr [vorn_exp_shifts]  # 2x/pi+M x   M = 3*2^62: rounded to an integer,
        fsub    dword ptr [vorn_exp_shifts]  # n x         as frndint would, without its microcode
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

        .globl  vorn_sin
vorn_sin:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        jmp     vorn_sin_quadrant       # sin x
1:      fsin                            # an infinity's invalid operation, or the NaN
        ret

        .globl  vorn_cos
vorn_cos:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
        add     eax, 1                  # cos x = sin(x + pi/2)
        jmp     vorn_sin_quadrant       # cos x
1:      fcos                            # an infinity's invalid operation, or the NaN
        ret

# tan x or cot x from r and n mod 4 in eax, with |r| <= pi/4 and a hair
# beyond; ecx 0 for tan, 1 for cot. With z = r^2, sin r = r + r z Ps(z),
# cos r = 1 + z Pc(z) (the kernels of vorn_sin_or_cos_of_reduced) and
# D = Ps - Pc (vorn_tan_kernel, scripts/tan_kernel.py):
#   tan r = r + r z D / cos r,   cot r = 1/r - z D / sin r,
# each a leading term and a correction below a third of the result, so
# that only the leading term's rounding and the last addition's reach the
# result in full: a quotient of sin r and cos r would bring both kernels'
# roundings and its own. tan x is tan r for an even quadrant, -cot r for an
# odd one; cot x is cot r or -tan r. D and Pc: their four highest
# coefficients in the SSE unit, the rest on the x87, cos r waiting in
# memory (80 bits) while D takes the registers.
#   [rsp]  z as a double   [rsp+8]  z^4 HD   [rsp+16]  z^4 Hc
#   [rsp+24]  cos r as 80 bits                                   r
vorn_tan_or_cot_of_reduced:
        .rept   10
        push    rdx                     # 40 bytes at [rsp] in either mode
        .endr
        xor     ecx, eax                # 1 where the quadrant asks for the cotangent's form
        fld     st(0)                   # r r
        fmul    st, st(0)               # z r          z = r^2
        fst     qword ptr [rsp]         # z r
        movsd   xmm0, qword ptr [rsp]   # xmm0: z
        movsd   xmm1, qword ptr [vorn_tan_kernel]  # xmm1: hd
        movsd   xmm2, qword ptr [vorn_cos_kernel]  # xmm2: hc
        .irp    k, 1, 2, 3
        mulsd   xmm1, xmm0
        addsd   xmm1, qword ptr [vorn_tan_kernel + 8*\k]  # xmm1: hd = hd*z + next
        mulsd   xmm2, xmm0
        addsd   xmm2, qword ptr [vorn_cos_kernel + 8*\k]  # xmm2: hc = hc*z + next
        .endr
        mulsd   xmm0, xmm0              # xmm0: z^2
        mulsd   xmm0, xmm0              # xmm0: z^4
        mulsd   xmm1, xmm0              # xmm1: z^4 HD
        mulsd   xmm2, xmm0              # xmm2: z^4 Hc
        movsd   qword ptr [rsp+8], xmm1
        movsd   qword ptr [rsp+16], xmm2
        fld     qword ptr [vorn_cos_kernel + 32]  # p z r   the fifth coefficient
        .irp    k, 5, 7, 9
        fmul    st, st(1)               # p*z z r
        fadd    qword ptr [vorn_cos_kernel + 8*\k + 8]  # p z r   the low part,
        fadd    qword ptr [vorn_cos_kernel + 8*\k]      # p z r   then the high
        .endr
        fadd    qword ptr [rsp+16]      # Pc z r
        fmul    st, st(1)               # z*Pc z r
        fadd    dword ptr [vorn_exp_shifts + 12]  # cos r  z r      1 + z Pc
        fstp    tbyte ptr [rsp+24]      # z r
        fld     qword ptr [vorn_tan_kernel + 32]  # p z r
        .irp    k, 5, 7, 9
        fmul    st, st(1)               # p*z z r
        fadd    qword ptr [vorn_tan_kernel + 8*\k + 8]  # p z r
        fadd    qword ptr [vorn_tan_kernel + 8*\k]      # p z r
        .endr
        fadd    qword ptr [rsp+8]       # D z r
        fmulp   st(1), st               # N r          N = z D
        test    ecx, 1
        jnz     1f
        fld     tbyte ptr [rsp+24]      # cos r  N r
        fdivp   st(1), st               # N/cos r  r
        fmul    st, st(1)               # r N/cos r  r
        faddp   st(1), st               # tan r
        jmp     2f
1:      fldz                            # 0 N r
        fucomip st, st(2)               # N r          ZF: r is 0
        je      3f
        fld     tbyte ptr [rsp+24]      # cos r  N r
        fadd    st, st(1)               # cos r+N  N r
        fmul    st, st(2)               # sin r  N r   r (cos r + z D) = r (1 + z Ps)
        fdivp   st(1), st               # N/sin r  r
        fld1                            # 1 N/sin r  r
        fdivrp  st(2), st               # N/sin r  1/r
        fsubp   st(1), st               # cot r
2:      and     eax, 1
        add     eax, eax                # 2 for an odd quadrant
        fmul    dword ptr [4*rax + vorn_quadrant_signs]  # tan x or cot x
        .rept   10
        pop     rdx
        .endr
        ret
3:      fstp    st(0)                   # r            (0/0 would be the invalid operation)
        fld1                            # 1 r
        fdivrp  st(1), st               # 1/r          division by zero
        jmp     2b

        .globl  vorn_tan
vorn_tan:                               # x
        call    vorn_reduces
        cmp     eax, 3
        je      1f
        call    vorn_reduce             # r            eax = n mod 4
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
        call    vorn_reduce             # r            eax = n mod 4
        mov     ecx, 1                  # the cotangent
        jmp     vorn_tan_or_cot_of_reduced  # cot x
1:      fptan                           # 1 x          an infinity's invalid operation, or the NaN
        fdivrp  st(1), st               # cot x
        ret

        .section .note.GNU-stack, "", @progbits
