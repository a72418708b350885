# pow: squarings for an integral exponent up to 64, 2^(b log2 a) otherwise,
# with log2 a from a table and ln's kernel.

#include "vorn/builtins/shared.inc"

        .text

# ln's kernel split between the two units, as log1p_tail is, for
# t = ln(1 + u) - u = u^2 L(u) + u^5 H(u), |u| < 2^-8.4, where u^5 H is below
# 2^-26 of t: the SSE unit takes it at u', any double within 2^-51 of u
# (which then costs below 2^-66 of t), as soon as u' is there, in pairs
# under u^2 (a chain of six steps where Horner's takes eleven).
# In xmm0 u'; out [rsp + \slot] u^5 H; xmm0 to xmm5 changed.
.macro  kernel_high slot
        movapd  xmm1, xmm0
        mulsd   xmm1, xmm0              # xmm1: u^2
        movapd  xmm2, xmm0
        mulsd   xmm2, qword ptr [vorn_log_kernel]       # u^10's
        addsd   xmm2, qword ptr [vorn_log_kernel + 8]   # xmm2: p01 = c0 u + c1
        movapd  xmm3, xmm0
        mulsd   xmm3, qword ptr [vorn_log_kernel + 16]
        addsd   xmm3, qword ptr [vorn_log_kernel + 24]  # xmm3: p23 = c2 u + c3
        movapd  xmm4, xmm0
        mulsd   xmm4, qword ptr [vorn_log_kernel + 32]
        addsd   xmm4, qword ptr [vorn_log_kernel + 40]  # xmm4: p45 = c4 u + c5
        movapd  xmm5, xmm1
        mulsd   xmm5, xmm1              # xmm5: u^4
        mulsd   xmm5, xmm0              # xmm5: u^5
        mulsd   xmm4, xmm5              # xmm4: u^5 p45
        mulsd   xmm5, xmm1              # xmm5: u^7
        mulsd   xmm2, xmm1
        addsd   xmm2, xmm3              # xmm2: p01 u^2 + p23
        mulsd   xmm2, xmm5              # xmm2: u^7 (p01 u^2 + p23)
        addsd   xmm2, xmm4              # xmm2: u^5 H
        movsd   qword ptr [rsp + \slot], xmm2
.endm

# Then the x87 takes L at u as log1p_tail does, its coefficients pairs of
# doubles, and adds u^5 H from [rsp + \slot].                      u
.macro  kernel_low slot
        fld     qword ptr [vorn_log_kernel + 48]  # l u
        fadd    qword ptr [vorn_log_kernel + 56]  # l u      u^4's pair
        .irp    k, 8, 10
        fmul    st, st(1)               # l*u u
        fadd    qword ptr [vorn_log_kernel + 8*\k + 8]  # l u  the low part,
        fadd    qword ptr [vorn_log_kernel + 8*\k]      # l u  then the high
        .endr
        fmul    st, st(1)               # L*u u
        fmul    st, st(1)               # u^2 L u
        fadd    qword ptr [rsp + \slot] # t u
.endm

# b kept at [rsp+16] as bh, b rounded to a double, and at [rsp+24] as
# bl = b - bh: exact but for a b beyond a double's exponents, where
# 2^(b log2 a) is 1 either way; |b| <= 2^80, so nothing overflows.   b
.macro  keep_exponent
        fst     qword ptr [rsp+16]      # b            bh
        fsub    qword ptr [rsp+16]      # bl           exact
        fstp    qword ptr [rsp+24]      # (popped)
.endm

# a^b: an integral b up to 64 in magnitude by repeated squaring (exact
# where the result is a double, negative bases included), any other b as
# 2^(b*log2 a), which raises the invalid operation for a negative base unless
# b is an integer. A negative b squares 1/a, so the partial results never
# leave the x87's range where the result does not.
        .globl  vorn_pow
vorn_pow:                               # b a
        fld     st(0)                   # b b a
        fabs                            # |b| b a
        fld     dword ptr [vorn_exp_shifts + 20]  # 2^62 |b| b a
        fucomip st, st(1)               # |b| b a      flags: 2^62 against |b|
        fstp    st(0)                   # b a
        fld     st(0)                   # b b a
        jbe     1f                      # |b| >= 2^62, or not a number
        fadd    dword ptr [vorn_exp_shifts]  # b+M b a   M = 3*2^62: rounded to an integer
        fsub    dword ptr [vorn_exp_shifts]  # [b] b a   as frndint would, without its microcode
        fucomip st, st(1)               # b a          flags: [b] against b
        jne     .Lpow_clamped           # b not integral, and below 2^62
        jmp     2f
1:      frndint                         # [b] b a
        fucomip st, st(1)               # b a          flags: [b] against b
        jne     .Lpow_real              # b not integral
        jp      .Lpow_real              # b not a number
2:
        fldz                            # 0 b a
        fucomip st, st(1)               # b a          flags: 0 against b
        je      .Lpow_zero_exponent
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        fld     st(0)                   # b b a
        fstp    tbyte ptr [rsp]         # b a          its exponent in bits 64 to 78
        movzx   eax, word ptr [rsp+8]
        movsd   qword ptr [rsp+8], xmm0  # 8 whole bytes where the pops read the 80 bits' top
        and     eax, 0x7FFF
        sub     eax, 16383              # k, for 2^k <= |b| < 2^(k+1)
        cmp     eax, 62
        jg      .Lpow_beyond_two_to_63  # |b| >= 2^63
        fld     st(0)                   # b b a
        fabs                            # |b| b a
        fistp   qword ptr [rsp]         # b a          n = |b|
        mov     eax, dword ptr [rsp]    # low half of n
        mov     edx, dword ptr [rsp+4]  # high half of n
        .rept   4
        pop     rcx
        .endr
        test    edx, edx
        jnz     .Lpow_large             # n >= 2^32
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        je      1f                      # a zero: squarings are exact and keep its sign
        cmp     eax, kMostSquaredExponent
        ja      .Lpow_large             # too many squarings to stay accurate
        # The squarings are exact where a's significand, its trailing zeros
        # dropped, has k bits with n (k - 1) < 64: a^n's has fewer than 64
        # then. Where it has more, a^n is no double, and the squarings'
        # roundings (up to 2n of them) would cost more than 2^(n log2|a|).
        # A negative b squares 1/a, which is exact only for k = 1.
        .rept   4
        push    rax                     # 16 bytes at [rsp] in either mode
        .endr
        fld     st(1)                   # a b a
        fstp    tbyte ptr [rsp]         # b a
        movsd   qword ptr [rsp+8], xmm0  # 8 whole bytes where the pops read the 80 bits' top
        bsf     ecx, dword ptr [rsp]    # the significand's trailing zeros, ZF where none is set
        jnz     2f
        bsf     ecx, dword ptr [rsp+4]
        add     ecx, 32
2:      neg     ecx
        add     ecx, 63                 # k - 1
        imul    ecx, eax                # n (k - 1)
        fldz                            # 0 b a
        fucomip st, st(1)               # b a          flags: 0 against b
        jb      3f                      # b > 0
        shl     ecx, 6                  # b < 0: 64 or more unless k = 1
3:      cmp     ecx, 64
        .rept   4
        pop     rcx
        .endr
        jae     .Lpow_large             # a^n has 64 bits or more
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
        cmp     eax, 63
        jne     .Lpow_even              # |b| >= 2^64: an even integer
        fld     st(0)                   # b b a
        fabs                            # |b| b a
        mov     dword ptr [rsp], kSingle2To63
        fsub    dword ptr [rsp]         # |b|-2^63 b a exact: an integer below 2^63
        fistp   qword ptr [rsp]         # b a
        mov     eax, dword ptr [rsp]    # its low half: bit 0 is the parity of b
        .rept   4
        pop     rcx
        .endr
        jmp     .Lpow_large             # an odd b keeps the sign of a
.Lpow_even:                             # b a
        .rept   4
        pop     rcx
        .endr
        fxch    st(1)                   # a b
        fabs                            # |a| b        the sign of a cancels
        fxch    st(1)                   # b |a|
.Lpow_real:                             # b a
        call    vorn_clamp_exponent     # b a          |b| <= 2^80
.Lpow_clamped:                          # b a          |b| <= 2^80
        fxch    st(1)                   # a b
        fld     qword ptr [vorn_double_bits + 64]  # 2^1022 a b
        fucomip st, st(1)               # a b          flags: 2^1022 against a
        jbe     .Lpow_beyond_doubles    # a >= 2^1022, or not a number
        fld     qword ptr [vorn_double_bits + 72]  # 2^-1021 a b
        fucomip st, st(1)               # a b          flags: 2^-1021 against a
        ja      .Lpow_beyond_doubles    # a < 2^-1021: a <= 0 among them
        .rept   10
        push    rax                     # 40 bytes at [rsp] in either mode
        .endr
        fxch    st(1)                   # b a
        keep_exponent                   # a
        jmp     vorn_power_of_positive
.Lpow_beyond_doubles:                   # a b
        fxch    st(1)                   # b a
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        jae     .Lpow_unusual           # a <= 0 (or not a number)
        fxch    st(1)                   # a b
        fxam                            # a b          C0: an infinity or a NaN
        fnstsw  ax
        fxch    st(1)                   # b a
        test    ah, 1
        jnz     .Lpow_unusual
        .rept   10
        push    rax                     # 40 bytes at [rsp] in either mode
        .endr
        keep_exponent                   # a
        fstp    tbyte ptr [rsp]         # (empty)      a's bits
        movzx   eax, word ptr [rsp+8]   # a's biased exponent; 0 for a denormal
        xor     edx, edx                # no scaling
        test    eax, eax
        jnz     vorn_power_of_wide
        fld     tbyte ptr [rsp]         # a            a denormal
        fmul    dword ptr [vorn_double_bits + 80]  # a*2^64   normal, exact
        fstp    tbyte ptr [rsp]         # (empty)
        movzx   eax, word ptr [rsp+8]
        mov     edx, 64                 # scaled by 2^64
        jmp     vorn_power_of_wide
.Lpow_unusual:                          # b a          a <= 0, an infinity or a NaN
        fldz                            # 0 b a
        fucomip st, st(2)               # b a          flags: 0 against a
        je      .Lpow_zero_base
        fxch    st(1)                   # a b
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
# With a = m 2^E, 1 <= m < 2, and row j of vorn_log2_table, the one for
# the 8 bits of m after the point: u = m r - 1, log2 a = E - log2 r +
# log2(1 + u), and log2(1 + u) = log2(e) (u + q) with q = u^2 Q(u) from ln's
# kernel; u = (mh r - 1) + ml r for m = mh + ml, mh of 53 bits (mh r is
# exact in 64) and ml r exact, is rounded once, within 2^-64 of itself. Then,
# with uh = u to 24 bits and log2(e) = Kh + Kl (vorn_log2_e):
#   S = E + Lh                           exact
#   A = uh Kh                            exact
#   B = (u - uh + q) log2(e) + uh Kl + Ll   small
#   log2 a = S + A + B = ch + cl, with ch of 24 bits within 2^-24 of log2 a
#   (from a cubic in u, taken while the SSE unit sums q), S - ch exact, and
#   cl = ((S - ch) + A) + B, where S - ch + A is exact and of the size of
#   B: its two roundings are at 2^-64 of 2^-17 or less.
#
# In the double range, 2^-1021 <= a < 2^1022: a = ah + al with ah, a rounded
# to a double, and al exact; E, j and mh from ah's bits, ml = al 2^-E. Beyond
# it (vorn_power_of_wide): from a's 80 bits, mh its first 53, ml its last 11
# (ml r exact in a double), with edx what a was scaled by (0, or 64 for a
# denormal a) and eax its biased exponent.
# The frame, 40 bytes from [rsp] (10 pushes), in the double range's way
# and in vorn_power_of_wide's (each slot taken again once read):
#   0  ah, or a's 80 bits; then E; then ch as a single, and as a double
#   4  uh as a single           8  ml r (wide); u^5 H; then cl
#  16  bh                      24  bl
#  32  mh, then 2^-E
        .set    kLog2Row, 24                    # bytes in a row of vorn_log2_table
        .set    kExponentBias, 16383            # of an 80-bit value
        .set    kDoubleBias, 1023
vorn_power_of_positive:                 # a
        fst     qword ptr [rsp]         # a            ah
        movq    xmm0, qword ptr [rsp]   # xmm0: ah
        mov     ecx, dword ptr [rsp+4]  # ah's high half: its biased exponent e, 20 bits of m
        pand    xmm0, xmmword ptr [vorn_double_bits + 48] # xmm0: ah's 52 bits after the point
        por     xmm0, xmmword ptr [vorn_double_bits]      # xmm0: mh, 1 <= mh < 2
        movsd   qword ptr [rsp+32], xmm0
        fsub    qword ptr [rsp]         # al           exact
        mov     eax, ecx
        shr     eax, 12
        and     eax, 255                # j: the 8 bits after the point
        lea     eax, [rax + 2*rax]      # 3j: the row in quadwords
        fld     qword ptr [rsp+32]      # mh al
        fmul    qword ptr [8*rax + vorn_log2_table + 16]  # mh*r al   exact: 53 bits by 10
        fsub    dword ptr [vorn_exp_shifts + 12]  # mh*r-1 al   exact
        fxch    st(1)                   # al mh*r-1
        fmul    qword ptr [8*rax + vorn_log2_table + 16]  # al*r .   exact: 11 bits by 10
        mulsd   xmm0, qword ptr [8*rax + vorn_log2_table + 16]
        subsd   xmm0, qword ptr [vorn_double_bits]     # xmm0: u' = mh r - 1, within 2^-51 of u
        kernel_high 8
        shr     ecx, 20                 # e
        mov     edx, 2 * kDoubleBias
        sub     edx, ecx                # the biased exponent of 2^-E
        movd    xmm1, edx
        psllq   xmm1, 52                # xmm1: 2^-E
        movsd   qword ptr [rsp+32], xmm1  # in mh's place, read above
        sub     ecx, kDoubleBias
        mov     dword ptr [rsp], ecx    # E
        fmul    qword ptr [rsp+32]      # ml*r mh*r-1  exact: ml = al 2^-E
        faddp   st(1), st               # u            u = m r - 1, within 2^-64 of itself
        fild    dword ptr [rsp]         # E u
        jmp     .Lpow_log

vorn_power_of_wide:                     # (empty)
        movq    xmm0, qword ptr [rsp]   # xmm0: the significand
        mov     ecx, dword ptr [rsp+4]  # its high half, the integer bit first
        sub     eax, kExponentBias
        sub     eax, edx
        mov     dword ptr [rsp], eax    # E, in the significand's place, read above
        mov     eax, ecx
        shr     eax, 23
        and     eax, 255                # j: the 8 bits after the point
        lea     eax, [rax + 2*rax]      # 3j: the row in quadwords
        movdqa  xmm1, xmm0
        psrlq   xmm0, 11
        por     xmm0, xmmword ptr [vorn_double_bits]      # xmm0: mh, the exponent of 1 on m's first 53 bits
        pand    xmm1, xmmword ptr [vorn_double_bits + 16] # xmm1: m's last 11 bits, an integer i
        por     xmm1, xmmword ptr [vorn_double_bits + 32] # xmm1: 2^52 + i
        subsd   xmm1, qword ptr [vorn_double_bits + 32]   # xmm1: i
        mulsd   xmm1, qword ptr [8*rax + vorn_log2_table + 16]  # xmm1: i r, exact
        mulsd   xmm1, qword ptr [vorn_double_bits + 40]   # xmm1: ml r = i r 2^-63, exact
        movsd   qword ptr [rsp+32], xmm0
        movsd   qword ptr [rsp+8], xmm1
        fld     qword ptr [rsp+32]      # mh
        fmul    qword ptr [8*rax + vorn_log2_table + 16]  # mh*r   exact: 53 bits by 10
        fsub    dword ptr [vorn_exp_shifts + 12]  # mh*r-1   exact
        fadd    qword ptr [rsp+8]       # u            u = m r - 1, within 2^-64 of itself
        mulsd   xmm0, qword ptr [8*rax + vorn_log2_table + 16]
        subsd   xmm0, qword ptr [vorn_double_bits]     # xmm0: u' = mh r - 1, within 2^-51 of u
        kernel_high 8                   # in ml r's place, read above
        fild    dword ptr [rsp]         # E u
.Lpow_log:                              # E u
        fadd    qword ptr [8*rax + vorn_log2_table]  # S u   S = E + Lh, exact
        fxch    st(1)                   # u S
        fst     dword ptr [rsp+4]       # u S          uh, u to 24 bits
        # ch: S + log2(e) (u - u^2/2 + u^3/3), off by u^4/4 (a chain of four
        # steps as u Kh + u^2 (u log2(e)/3 - log2(e)/2)), rounded to 24 bits:
        # within 2^-24 of log2 a, so that cl, the rest, is so small that a
        # double holds it to 2^-76 of log2 a. Nothing here waits for q.
        fld     st(0)                   # u u S
        fmul    st, st(0)               # u^2 u S
        fld     st(1)                   # u u^2 u S
        fmul    qword ptr [vorn_double_bits + 88]   # u*log2(e)/3 u^2 u S
        fsub    qword ptr [vorn_double_bits + 96]   # .-log2(e)/2 u^2 u S
        fmulp   st(1), st               # . u S
        fld     st(1)                   # u . u S
        fmul    qword ptr [vorn_log2_e] # u*Kh . u S
        faddp   st(1), st               # p*Kh u S
        fadd    st, st(2)               # S+p*Kh u S
        fstp    dword ptr [rsp]         # u S          ch
        fld     st(0)                   # u u S
        fsub    dword ptr [rsp+4]       # u-uh u S     exact
        fldl2e                          # log2(e) u-uh u S
        fmulp   st(1), st               # (u-uh)*log2(e) u S
        fld     dword ptr [rsp+4]       # uh . u S
        fmul    qword ptr [vorn_log2_e + 8]  # uh*Kl . u S
        faddp   st(1), st               # . u S
        fadd    qword ptr [8*rax + vorn_log2_table + 8]  # s u S   s: the small terms, and Ll
        fxch    st(2)                   # S u s
        fsub    dword ptr [rsp]         # S-ch u s     exact: 40 bits at most
        fld     dword ptr [rsp+4]       # uh S-ch u s
        fmul    qword ptr [vorn_log2_e] # A S-ch u s   A = uh*Kh, exact
        faddp   st(1), st               # S-ch+A u s   exact: 46 bits at most, the size of B
        faddp   st(2), st               # u R          R: all of cl but q log2(e)
        kernel_low 8                    # q u R        q = ln(1+u) - u
        fstp    st(1)                   # q R
        fldl2e                          # log2(e) q R
        fmulp   st(1), st               # q*log2(e) R
        faddp   st(1), st               # cl           log2 a = ch + cl, |cl| < 2^-23 |ch|
        fstp    qword ptr [rsp+8]       # (empty)
        fld     dword ptr [rsp]         # ch
        fstp    qword ptr [rsp]         # (empty)      ch as a double
        fld     qword ptr [rsp+16]      # bh
        fadd    qword ptr [rsp+24]      # b
        push    rsp
        pop     rax                     # the frame: ch at [rax], cl at [rax+8]
        xor     ecx, ecx                # not halved
        call    vorn_exp2_of_product    # a^b
        .rept   10
        pop     rcx
        .endr
        ret

        .section .note.GNU-stack, "", @progbits
