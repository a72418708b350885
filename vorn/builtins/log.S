# ln, log2 and log10, and ln(1 + w) for the inverse hyperbolic functions.
#
# The table's way (scripts/log_table.sollya): for x = m 2^E with row j the
# one nearest 256 (m - 1) (256 carries into E as row 0), r_j a reciprocal
# of 1 + j/256 with 10 significant bits and s = r_j 2^-E,
#   log_b x = E c + L_j + K ln(1 + u),   u = x s - 1,
# c = log_b 2, L_j = -log_b r_j, K = 1/ln b, |u| < 2^-8.7. x is taken as xd,
# x rounded to a double, and the exact rest xl = x - xd: uh = xd s - 1 is
# exact in 64 bits (53 bits by 10) and ul = xl s nearly so, u = uh + ul.
# ln(1 + u) = u - u^2/2 + u^3 P(u): the SSE unit sums u^3 K P(u) (below
# 2^-26, so a double of it is good to 2^-79) at xd s - 1 to a double (xd
# split in two, so that this is good to 2^-53 of itself), with
# S = E c_hi + L_hi (exact: both on the grid of 2^-38) and the low parts
# beside; the x87 forms A = K9 uh (exact: 55 bits by 9) and the rest of
# K (u - u^2/2) to 64 bits, with what ul adds to the series to 2^-80
# (ul (1 - uh + uh^2) beside uh - uh^2/2), adds S and A with the error kept,
# then the small terms, and rounds once at the end. The sum before that rounding is within
# about 2^-70 of log_b x: so log10 of the 64-bit value nearest 10^n rounds
# to n, and every exact point is met exactly. No microcoded instruction on
# the way; x outside [2^-1022, 2^1021) is first taken apart by fxtract, and
# only 0, negatives, infinities, NaNs and the unit's denormals go to fyl2x,
# which raises the unit's faults for them.
#
# Within about 2^-7 of 1 (row 0 or 1 to 3 above it, rows 252 to 255 of the
# exponent below) E c + L_j is 0 or small and the result takes its digits
# from u alone: there the x87 sums ln(1 + w) = w + t for w = x - 1 (exact)
# from log1p_tail, in 64 bits.
#
# The frame, 16 bytes (four pushes): [rsp] xd, then S; [rsp+8] s, then the
# sum T of the SSE unit's terms; E0 (fxtract's exponent) on the way.

#include "vorn/builtins/shared.inc"

# A base's constants (vorn_ln_base, vorn_log2_base, vorn_log10_base).
        .set    kBaseHigh, 0            # c = log_b 2, its high part on the grid of 2^-38
        .set    kBaseLow, 8             # and the rest
        .set    kK9, 16                 # K to 9 significant bits
        .set    kK6, 24                 # K to 6 significant bits
        .set    kRest9, 32              # K - K9, 80 bits
        .set    kRest6, 48              # K - K6, 80 bits
        .set    kK, 64                  # K, 80 bits
        .set    kPoly, 80               # K P(u): the coefficients of u^3 to u^8
# A row of vorn_log_table: r, then the high and low part of -log_b r for
# ln, log2 and log10, then a pad; 64 bytes.
        .set    kLnColumn, 8
        .set    kLog2Column, 24
        .set    kLog10Column, 40
# Read as the high word of xd plus 0x800 (j rounded, carried into the
# exponent): from the exponent of 1/2 with row 252 on, eight rows.
        .set    kNearOneKey, ((1022 << 8) + 252) << 12
        .set    kNearOneSpan, 8 << 12

        .text

# Jumps to \rare unless x lies in [2^-1022, 2^1021).  x
.macro  log_in_range rare
        fld     qword ptr [vorn_log_bounds]      # 2^1021 x
        fucomip st, st(1)               # x            flags: 2^1021 against x
        jbe     \rare                   # x >= 2^1021, or not a number
        fld     qword ptr [vorn_log_bounds + 8]  # 2^-1022 x
        fucomip st, st(1)               # x            flags: 2^-1022 against x
        ja      \rare                   # x below 2^-1022, 0 and negatives among them
.endm

# xd at [rsp]; eax its high word plus 0x800: the biased exponent of the row
# from bit 20, j in bits 12 to 19.                     x
.macro  log_row_bits
        fst     qword ptr [rsp]         # x            xd, x rounded to a double
        mov     eax, dword ptr [rsp+4]  # xd's sign, exponent and first 20 bits
        add     eax, 0x800              # 256 (m - 1) rounded, carried into the exponent
.endm

# Falls through unless x lies within about 2^-7 of 1; eax from
# log_row_bits, ecx lost.
.macro  log_near_one near
        lea     ecx, [rax - kNearOneKey]
        cmp     ecx, kNearOneSpan
        jb      \near                   # rows 252 to 255 below 1, 0 to 3 above
.endm

# y = h + l rounded to nearest at 64 bits, for |l| below half h's last
# bit or so. A y of 64 bits that lies halfway between two doubles would
# be rounded once more, to even, when it is stored: y is then moved by an
# ulp toward h + l (y keeps the 64-bit result within an ulp, and the double
# it is stored as is the nearest), unless h + l is y itself. So a result
# 64 bits round to nearest (log10 of the value nearest 10^n is n) stays
# so, and the stored double is correctly rounded. The test of y's last 11
# bits runs beside the result, not before it. Takes [rsp] to [rsp+9]; eax,
# ecx lost.                                             l h
.macro  log_round_last
        fld     st(1)                   # h l h
        fadd    st, st(1)               # y l h        y = h + l
        fld     st(0)                   # y y l h
        fstp    tbyte ptr [rsp]         # y l h
        mov     eax, dword ptr [rsp]    # y's last 32 bits
        and     eax, 0x7FF
        cmp     eax, 0x400
        je      1010f                   # halfway between two doubles
1011:   fxch    st(2)                   # h l y
        fstp    st(0)                   # l y
        fstp    st(0)                   # y
        jmp     1012f
1010:   fsub    st(2), st               # y l h-y      exact: y within an ulp of h
        fxch    st(2)                   # h-y l y
        faddp   st(1), st               # r y          r = h + l - y
        fldz                            # 0 r y
        fxch    st(2)                   # y r 0
        ftst                            # y r 0        C0: y below 0
        fnstsw  ax
        fxch    st(1)                   # r y 0
        mov     ecx, eax
        ftst                            # r y 0        C3: r is 0, C0: r below 0
        fnstsw  ax
        fxch    st(1)                   # y r 0
        test    ah, 0x40
        jnz     1011b                   # y is h + l
        xor     ecx, eax                # bit 8: r and y of unlike signs
        and     ecx, 0x100
        shr     ecx, 7                  # 2 where |y| is to shrink, else 0
        neg     ecx
        add     ecx, 1                  # -1 or +1 to the significand
        add     dword ptr [rsp], ecx    # no carry: its last 11 bits are 0x400
        fstp    st(0)                   # r 0
        fstp    st(0)                   # 0
        fstp    st(0)                   # (empty)
        fld     tbyte ptr [rsp]         # y moved toward h + l
1012:
.endm

# log_b x by the table, for x in ST0 (with \rest, x + d for the d in ST1)
# as log_row_bits left it, edx the exponent taken out before (0, or
# fxtract's). eax, ecx, edx, xmm0 to xmm7 lost.         x [d]
.macro  log_by_table base, column, rest=0
        mov     ecx, eax
        shr     ecx, 20                 # E' + 1023    E', the exponent of the row
        and     eax, 0xFF000            # j << 12
        shr     eax, 9                  # 8j: the row in quadwords
        sub     ecx, 1023               # E'
        movd    xmm2, ecx
        psllq   xmm2, 52                # xmm2: E' in a double's exponent field
        add     edx, ecx                # E = E0 + E'
        movsd   xmm1, qword ptr [8*rax + vorn_log_table]  # xmm1: r
        psubq   xmm1, xmm2              # xmm1: s = r 2^-E', exact
        movsd   xmm0, qword ptr [rsp]   # xmm0: xd
        movsd   qword ptr [rsp+8], xmm1 # s for the unit
        fsub    qword ptr [rsp]         # xl [d]       xl = x - xd, exact
.if \rest
        faddp   st(1), st               # xl+d
.endif
        fmul    qword ptr [rsp+8]       # ul           xl s: exact, 11 bits by 10
        fld     qword ptr [rsp]         # xd ul
        fmul    qword ptr [rsp+8]       # xd*s ul      exact, 53 bits by 10
        fsub    dword ptr [vorn_log_bounds + 24]  # uh ul   exact: xd s is within 2^-8.7 of 1
        movsd   xmm3, qword ptr [vorn_log_bounds + 32]
        andpd   xmm3, xmm0              # xmm3: xh, xd to 43 bits
        subsd   xmm0, xmm3              # xmm0: xd - xh, exact
        mulsd   xmm3, xmm1              # xmm3: xh s, exact
        mulsd   xmm0, xmm1              # xmm0: (xd - xh) s, exact
        subsd   xmm3, qword ptr [vorn_log_bounds + 16]  # xmm3: xh s - 1, exact
        cvtsi2sd xmm6, edx              # xmm6: E
        movapd  xmm7, xmm6
        mulsd   xmm6, qword ptr [\base + kBaseHigh]
        addsd   xmm6, qword ptr [8*rax + vorn_log_table + \column]      # xmm6: S, exact
        mulsd   xmm7, qword ptr [\base + kBaseLow]
        addsd   xmm7, qword ptr [8*rax + vorn_log_table + \column + 8]  # xmm7: lo, the low parts
        addsd   xmm0, xmm3              # xmm0: u to a double, within 2^-53 of itself
        movapd  xmm1, xmm0
        mulsd   xmm1, xmm0              # xmm1: u^2
        movsd   xmm2, qword ptr [\base + kPoly + 8]
        mulsd   xmm2, xmm0
        addsd   xmm2, qword ptr [\base + kPoly]  # xmm2: a = p3 + p4 u
        movsd   xmm3, qword ptr [\base + kPoly + 24]
        mulsd   xmm3, xmm0
        addsd   xmm3, qword ptr [\base + kPoly + 16]  # xmm3: b = p5 + p6 u
        movsd   xmm4, qword ptr [\base + kPoly + 40]
        mulsd   xmm4, xmm0
        addsd   xmm4, qword ptr [\base + kPoly + 32]  # xmm4: d = p7 + p8 u
        movapd  xmm5, xmm1
        mulsd   xmm5, xmm0              # xmm5: u^3
        mulsd   xmm4, xmm1              # xmm4: u^2 d
        mulsd   xmm2, xmm5              # xmm2: u^3 a
        mulsd   xmm5, xmm1              # xmm5: u^5
        addsd   xmm3, xmm4              # xmm3: b + u^2 d
        addsd   xmm2, xmm7              # xmm2: u^3 a + lo
        mulsd   xmm3, xmm5              # xmm3: u^5 (b + u^2 d)
        addsd   xmm2, xmm3              # xmm2: T = lo + u^3 K P(u)
        movsd   qword ptr [rsp], xmm6   # S
        movsd   qword ptr [rsp+8], xmm2 # T
        fld     st(1)                   # ul uh ul
        fsub    dword ptr [vorn_log_bounds + 28]  # ul-1/2 uh ul
        fld     st(1)                   # uh ul-1/2 uh ul
        fmul    st, st(0)               # uh^2 ul-1/2 uh ul
        fmulp   st(1), st               # q uh ul      q = uh^2 (ul - 1/2)
        fld     dword ptr [vorn_log_bounds + 24]  # 1 q uh ul
        fsub    st, st(2)               # 1-uh q uh ul
        fmulp   st(3), st               # q uh ul(1-uh)
        faddp   st(2), st               # uh v         v = ul - uh^2/2 - uh ul + uh^2 ul
.ifnc \base, vorn_ln_base
        fld     tbyte ptr [\base + kRest9]  # k uh v   k = K - K9
        fld     st(0)                   # k k uh v
        fadd    qword ptr [\base + kK9] # K k uh v     K = K9 + k, to 64 bits
        fmulp   st(3), st               # k uh Kv
        fmul    st, st(1)               # k*uh uh Kv
        faddp   st(2), st               # uh B         B = K v + k uh = K (u - u^2/2) - K9 uh
        fmul    qword ptr [\base + kK9] # A B          A = K9 uh, exact: 55 bits by 9
.endif
        fld     qword ptr [rsp]         # S A B
        fld     st(0)                   # S S A B
        fadd    st, st(2)               # h S A B      h = S + A
        fsub    st(1), st               # h S-h A B    exact
        fxch    st(1)                   # S-h h A B
        faddp   st(2), st               # h e B        e = S - h + A: what h left out, exact
        fxch    st(2)                   # B e h
        faddp   st(1), st               # e+B h
        fadd    qword ptr [rsp+8]       # l h          l = e + B + T
        log_round_last                  # log_b x
.endm

# For x that log_in_range turned away, with the frame and \rest as for
# log_by_table: a positive, finite, normal x taken apart by fxtract to
# \kernel (x = m 2^E0, d dropped: beside x it is below 2^-64 of it, or 0);
# 0, a negative x, an infinity, a NaN or a denormal to fyl2x with \constant,
# which raises the unit's fault, then to \done.          x [d]
.macro  log_rare kernel, done, constant, rest=0, plus=0
.if \rest
        fstp    st(1)                   # x
        fldz                            # 0 x
        fxch    st(1)                   # x 0
.endif
        fxam                            # C3, C2, C0: class, C1: sign
        fnstsw  ax
        and     ah, 0x47
        cmp     ah, 0x04                # a positive normal number
        jne     1001f
        fxtract                         # m E0 [0]     x = m 2^E0, 1 <= m < 2
        fxch    st(1)                   # E0 m [0]
        fistp   dword ptr [rsp+8]       # m [0]
        mov     edx, dword ptr [rsp+8]  # E0
.if \plus
        add     edx, \plus
.endif
        log_row_bits                    # m [0]
        jmp     \kernel
1001:
.if \rest
        fstp    st(1)                   # x
.endif
        \constant                       # c x
        fxch    st(1)                   # x c
        fyl2x                           # c log2(x)    the unit's faults
        jmp     \done
.endm

# log_b x = K (w + t) for x within 2^-6 of 1, w = x - 1 (exact), t from
# log1p_tail, as K6 w (exact: 58 bits by 6) + ((K - K6) w + K t).
.macro  log_near_by_series base
        fld1                            # 1 x
        fsubp   st(1), st               # w
        log1p_tail 0                    # t w          t = ln(1+w) - w
        fld     tbyte ptr [\base + kK]  # K t w
        fmulp   st(1), st               # Kt w
        fld     tbyte ptr [\base + kRest6]  # k Kt w   k = K - K6
        fmul    st, st(2)               # kw Kt w
        faddp   st(1), st               # X w
        fxch    st(1)                   # w X
        fmul    qword ptr [\base + kK6] # K6 w X
        fxch    st(1)                   # X K6w
        log_round_last                  # log_b x
.endm

.macro  frame
        push    rax
        push    rax
        push    rax
        push    rax                     # 16 bytes at [rsp]
.endm

.macro  unframe
        pop     rcx
        pop     rcx
        pop     rcx
        pop     rcx
.endm

# ln(1 + w), accurate near 0.                          w
# In ST0 w, out ST0 ln(1 + w); three x87 registers beyond w; eax, ecx,
# edx, xmm0 to xmm7 and flags changed. Below 2^-6 in magnitude, w + t from
# log1p_tail; beyond, y = 1 + w with d = 1 + w - y kept, and ln(y + d) by
# the table (ul takes d in). d = (1 - y) + w is exact for any w in (-1, 2^64):
# 1 - y is (y within a factor 2 of 1, or an ulp of y at most 1), and so is
# its sum with w (the two within a factor 2 of each other); beyond 2^64 d
# is below 2^-64 of y, and ln y is over 44.
        .globl  vorn_log1p
vorn_log1p:
        frame
        fld     dword ptr [vorn_ln_near_one]  # c w   c = 2^-6
        fld     st(1)                   # w c w
        fabs                            # |w| c w
        fucomip st, st(1)               # c w          flags: |w| against c
        fstp    st(0)                   # w
        jb      7f                      # |w| below 2^-6 (or w not a number)
        fld     dword ptr [vorn_log_bounds + 24]  # 1 w
        fadd    st, st(1)               # y w          y = 1 + w
        log_in_range 8f                 # (an infinite y would make d a NaN)
        fld     dword ptr [vorn_log_bounds + 24]  # 1 y w
        fsub    st, st(1)               # 1-y y w      exact for w below 2^64
        faddp   st(2), st               # y d          d = 1 + w - y
        log_row_bits
        xor     edx, edx
6:      log_by_table vorn_ln_base, kLnColumn, 1
        jmp     9f
7:      log1p_tail 0                    # t w
        log_round_last                  # ln(1+w)
        jmp     9f
8:      log_rare 6b, 9f, fldln2, 1       # y w: w dropped with d's place
9:      unframe
        ret

# ln x. Within about 2^-7 of 1 a polynomial of our own: ln(1 + w) = w + t
# for w = x - 1 (exact there), t from log1p_tail. The last addition is
# rounded to odd at 64 bits (toward zero, then the last bit set where that
# was inexact): the value the routine goes on with keeps 64 bits, within an
# ulp of them, and the double it is stored as is still the correctly rounded
# one. For x = 1 + k 2^-52, w - w^2/2 often lies on a midpoint between two
# doubles with the rest of the series too small for 64 bits to hold, so a
# sum rounded to nearest at 64 bits would then be rounded the wrong way one
# time in a hundred. Elsewhere the table.
#   near 1: [rsp] the sum's ten bytes, [rsp+12] the caller's control word,
#   [rsp+14] it rounding toward zero
        .globl  vorn_ln
vorn_ln:                                # x
        frame
        log_in_range 8f
        log_row_bits
        log_near_one 7f
        xor     edx, edx
6:      log_by_table vorn_ln_base, kLnColumn
        jmp     9f
7:      fld     dword ptr [vorn_log_bounds + 24]  # 1 x
        fsubp   st(1), st               # w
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
        jnz     9f                      # exact
        fstp    tbyte ptr [rsp]         # (empty)
        or      byte ptr [rsp], 1       # the last bit of the significand set
        fld     tbyte ptr [rsp]         # ln(1+w)
        jmp     9f
8:      log_rare 6b, 9f, fldln2
9:      unframe
        ret

# ln(y + d) for y in [1, 2^1021) and d below an ulp of y (what y left out
# of a sum), for asinh, acosh and atanh: the table's way with d taken in
# with the rest of y, no tests on the way.            y d
# In ST0 y, ST1 d, out ST0 ln(y + d); two x87 registers beyond them; eax,
# ecx, edx, xmm0 to xmm7 and flags changed.
        .globl  vorn_ln_pair
vorn_ln_pair:
        frame
        log_row_bits
        xor     edx, edx
        log_by_table vorn_ln_base, kLnColumn, 1
        unframe
        ret

# ln 2a, for asinh a and acosh a from a = 2^32 on, where they differ from it
# by less than 1/(4a^2), below the last bit: the table's way with the
# exponent one more, so that 2a, which could overflow, is never formed and
# the result is rounded once.                         a
# In ST0 a >= 2^32, out ST0 ln 2a; three x87 registers beyond a; eax, ecx,
# edx, xmm0 to xmm7 and flags changed.
        .globl  vorn_ln_twice
vorn_ln_twice:
        frame
        log_in_range 8f
        log_row_bits
        mov     edx, 1                  # the factor 2
6:      log_by_table vorn_ln_base, kLnColumn
        jmp     9f
8:      log_rare 6b, 9f, fldln2, 0, 1   # an infinity or a NaN to fyl2x
9:      unframe
        ret

# log10 x; exactly n where x is 10^n (the powers of 10 that 64 bits hold),
# and n where x is the 64-bit value nearest 10^n: the sum before the last
# rounding is close enough.
        .globl  vorn_log10
vorn_log10:                             # x
        frame
        log_in_range 8f
        log_row_bits
        log_near_one 7f
        xor     edx, edx
6:      log_by_table vorn_log10_base, kLog10Column
        jmp     9f
7:      log_near_by_series vorn_log10_base
        jmp     9f
8:      log_rare 6b, 9f, fldlg2
9:      unframe
        ret

        .globl  vorn_log2
vorn_log2:                              # x
        frame
        log_in_range 8f
        log_row_bits
        log_near_one 7f
        xor     edx, edx
6:      log_by_table vorn_log2_base, kLog2Column
        jmp     9f
7:      log_near_by_series vorn_log2_base
        jmp     9f
8:      log_rare 6b, 9f, fld1
9:      unframe
        ret

        .section .note.GNU-stack, "", @progbits
