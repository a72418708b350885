# atan, atan2, asin and acos: one arctangent of two operands, from a table
# of atan(j/256) and the series' next terms.

#include "vorn/builtins/shared.inc"

        .text

# asin x = atan2(x, c) and acos x = atan2(c, x) with c = sqrt(1 - x^2), by
# the arctangent's table but with one division: for m and M the smaller and
# the larger of |x| and c, a = m/M, row j and t = (a - j/256)/(1 + a j/256)
# = (m - (j/256) M)/(M + (j/256) m), with j from vorn_arcsine_rows by
# w = min(x^2, 1 - x^2), known long before c (a = sqrt(w/(1 - w))): the
# rows keep |t| below 2^-8.9 and m - (j/256) M exact. The row's sign goes
# into t's numerator, off the chain.
#   [rsp]  w as a single
        .set    kArcsineFirstCell, (127 - 18) * 256  # w's bits >> 15 at 2^-18: row 0
        .set    kArcsineCells, 17 * 256 + 1          # rows of vorn_arcsine_rows

        .globl  vorn_asin
vorn_asin:                              # x
        fldz                            # 0 x
        fucomip st, st(1)               # x            ZF alone: x is 0
        jp      1f
        je      2f                      # asin(+-0) = +-0: the way below gives +0 for -0
1:      xor     ecx, ecx                # asin's rows
        jmp     vorn_arcsine
2:      ret

        .globl  vorn_acos
vorn_acos:                              # x
        mov     ecx, 4                  # acos's rows
                                        # falls through
# x in ST0, ecx 0 for asin, 4 for acos. c from one root of (1 - X)(1 + X)/4,
# good to about 2^-64 where two roots and their product were off by up to
# three roundings; the root of 1 - X before it raises the invalid operation
# for |x| > 1 ahead of anything the product could raise.
vorn_arcsine:                           # x
        push    rax
        push    rax                     # 8 bytes at [rsp]
        fxam                            # C1: the sign
        fnstsw  ax
        shr     eax, 8
        and     eax, 2                  # 2 where x < 0
        or      ecx, eax
        fabs                            # X            X = |x|
        fld1                            # 1 X
        fsub    st, st(1)               # 1-X X
        fld     st(0)                   # 1-X 1-X X
        fsqrt                           # √(1-X) 1-X X     invalid for |x| > 1, before
        fstp    st(0)                   # 1-X X        (1-X)(1+X) might overflow
        fld1                            # 1 1-X X
        fadd    st, st(2)               # 1+X 1-X X
        fmul    dword ptr [vorn_arcsine_side + 4]  # (1+X)/4 1-X X
        fmulp   st(1), st               # c^2/4 X
        fsqrt                           # c/2 X
        fadd    st, st(0)               # c X          c = √(1-x^2)
        fld1                            # 1 c X
        fucomi  st, st(2)               # CF: 1 < X, or X a NaN
        fcmovnb st, st(2)               # Xc c X       Xc = min(1, X), 1 for a NaN
        fmul    st, st(0)               # v c X        v = x^2
        fld     dword ptr [vorn_arcsine_side]  # 1/√2 v c X
        fucomip st, st(3)               # v c X        CF: 1/√2 < X, or X a NaN
        fld1                            # 1 v c X
        fsub    st, st(1)               # u v c X      u = 1 - v
        fcmovnb st, st(1)               # w v c X      w = s ? u : v: min(u, v), near enough
        fstp    st(1)                   # w c X
        setb    al
        movzx   eax, al                 # s: 1 where X is the larger
        or      ecx, eax                # the index of the quadrant row
        fstp    dword ptr [rsp]         # c X
        fxch    st(1)                   # X c
        mov     edx, dword ptr [rsp]    # w's bits
        shr     edx, 15                 # its exponent and 8 bits of fraction
        xor     eax, eax
        sub     edx, kArcsineFirstCell
        cmp     edx, kArcsineCells
        cmovae  edx, eax                # below 2^-18: row 0; a NaN's too
        movzx   edx, word ptr [2*rdx + vorn_arcsine_rows]  # j
        add     edx, edx                # the row in quadwords
        movzx   eax, byte ptr [rcx + vorn_arcsine_quadrants]
        lea     eax, [rax + 2*rax]      # the quadrant row in quadwords
        test    cl, 1                   # ZF clear: s
        fld     st(0)                   # X X c
        fcmovne st, st(2)               # m X c        m = s ? c : X
        fxch    st(2)                   # c X m
        fcmovne st, st(1)               # M X m        M = s ? X : c
        fstp    st(1)                   # M m
        fld     qword ptr [8*rax + vorn_atan_quadrants + 16]  # g M m   g = the row's sign
        fld     st(0)                   # g g M m
        fmul    st, st(3)               # gm g M m
        fxch    st(1)                   # g gm M m
        fmul    st, st(2)               # gM gm M m
        fmul    dword ptr [2*rdx + vorn_atan_points]  # kgM gm M m   k = j/256
        fsubp   st(1), st               # N M m        N = g(m - kM), exact
        fxch    st(2)                   # m M N
        fmul    dword ptr [2*rdx + vorn_atan_points]  # km M N
        faddp   st(1), st               # D N          D = M + km
        fdivp   st(1), st               # t            g (a - k)/(1 + a k)
# From here on atan too: t, edx 2j, eax the quadrant row in quadwords.
vorn_arcsine_series:                    # t
        fld     st(0)                   # t t
        fmul    st, st(0)               # z t          z = t^2
        fld     st(0)                   # z z t
        fmul    st, st(2)               # tz z t
        fld     st(1)                   # z tz z t
        fmul    st, st(2)               # z^2 tz z t
        fmul    qword ptr [vorn_atan_series + 16]  # -z^2/7 tz z t
        fxch    st(2)                   # z tz -z^2/7 t
        fmul    qword ptr [vorn_atan_series + 8]   # z/5 tz -z^2/7 t
        fadd    qword ptr [vorn_atan_series]       # z/5-1/3 tz -z^2/7 t
        faddp   st(2), st               # tz Q t
        fmulp   st(1), st               # t^3 Q  t
        fld     qword ptr [8*rdx + vorn_atan_table + 8]   # l . t   l = low part of atan k
        fmul    qword ptr [8*rax + vorn_atan_quadrants + 16]  # gl . t
        fadd    qword ptr [8*rax + vorn_atan_quadrants + 8]   # gl + off low . t
        faddp   st(1), st               # t^3 Q + gl + off low, t
        faddp   st(1), st               # g atan t + gl + off low
        fld     qword ptr [8*rdx + vorn_atan_table]  # h .   h = high part of atan k
        fmul    qword ptr [8*rax + vorn_atan_quadrants + 16]  # gh .
        fadd    qword ptr [8*rax + vorn_atan_quadrants]       # off + gh .   exact
        faddp   st(1), st               # asin x or acos x
        pop     rcx
        pop     rcx
        ret

# atan x = atan2(x, 1) by asin's way with c = 1: m and M are |x| and 1, the
# cell |x|'s own (vorn_arctangent_rows, after asin's), one division;
# infinities and NaNs through the unit's fpatan, and +-0 as it is.
        .set    kArctangentFirstCell, (127 - 9) * 256  # |x|'s bits >> 15 at 2^-9
        .set    kArctangentCells, 18 * 256             # up to 2^9
        .globl  vorn_atan
vorn_atan:                              # x
        fxam                            # C1: the sign; C0: infinity or NaN
        fnstsw  ax
        test    ah, 1                   # C0
        jnz     1f
        fldz                            # 0 x
        fucomip st, st(1)               # x            ZF: x is 0
        je      2f
        push    rax
        push    rax                     # 8 bytes at [rsp]
        shr     eax, 8
        and     eax, 2                  # 2 where x < 0
        mov     ecx, eax
        fabs                            # X
        fld1                            # 1 X
        fucomi  st, st(1)               # CF: 1 < X
        setb    al
        movzx   eax, al                 # s: 1 where X is the larger
        or      ecx, eax                # the index of the quadrant row, as asin's
        fld     dword ptr [vorn_arcsine_side + 8]  # 2^10 1 X
        fucomi  st, st(2)               # CF: 2^10 < X
        fcmovnb st, st(2)               # Xc 1 X       Xc = min(2^10, X): a single
        fstp    dword ptr [rsp]         # 1 X
        fxch    st(1)                   # X 1
        mov     edx, dword ptr [rsp]    # Xc's bits
        shr     edx, 15                 # its exponent and 8 bits of fraction
        xor     eax, eax
        sub     edx, kArctangentFirstCell
        cmp     edx, kArctangentCells
        lea     edx, [rdx + kArcsineCells]  # atan's cells follow asin's
        cmovae  edx, eax                # outside 2^-9 to 2^9: row 0 (j = 0)
        movzx   edx, word ptr [2*rdx + vorn_arcsine_rows]  # j
        add     edx, edx                # the row in quadwords
        movzx   eax, byte ptr [rcx + vorn_arcsine_quadrants]
        lea     eax, [rax + 2*rax]      # the quadrant row in quadwords
        test    cl, 1                   # ZF clear: s
        fld     st(0)                   # X X 1
        fcmovne st, st(2)               # m X 1        m = s ? 1 : X
        fxch    st(2)                   # 1 X m
        fcmovne st, st(1)               # M X m        M = s ? X : 1
        fstp    st(1)                   # M m
# kM in two parts, so that m - kM is exact: M's first 53 bits times k (9
# bits) and the rest times k, which is below 2^-53 of it.
        fld     dword ptr [vorn_arcsine_side + 8]  # 2^10 M m
        fucomi  st, st(1)               # CF: 2^10 < M
        fcmovnb st, st(1)               # Mc M m       Mc = min(2^10, M): k is 0 beyond
        fmul    qword ptr [8*rax + vorn_atan_quadrants + 16]  # gMc M m   g = the row's sign
        fst     qword ptr [rsp]         #              gMh: gMc to 53 bits
        fsub    qword ptr [rsp]         # gMl M m      exact
        fmul    dword ptr [2*rdx + vorn_atan_points]  # kgMl M m   k = j/256
        fld     dword ptr [2*rdx + vorn_atan_points]  # k kgMl M m
        fmul    st, st(3)               # km kgMl M m
        faddp   st(2), st               # kgMl D m     D = M + km
        fxch    st(2)                   # m D kgMl
        fmul    qword ptr [8*rax + vorn_atan_quadrants + 16]  # gm D kgMl
        fld     dword ptr [2*rdx + vorn_atan_points]  # k gm D kgMl
        fmul    qword ptr [rsp]         # kgMh gm D kgMl   exact
        fsubp   st(1), st               # gm-kgMh D kgMl   exact
        fsubrp  st(2), st               # D N          N = g(m - kM)
        fdivp   st(1), st               # t
        jmp     vorn_arcsine_series
1:      fld1                            # 1 x
        fpatan                          # atan x       an infinity or a NaN
2:      ret

# atan2(y, x) as the unit's fpatan gives it, but for finite operands not
# both 0 from a table of our own: with a = min(|x|, |y|) / max(|x|, |y|),
# atan2(y, x) = off + sign * atan a by the quadrant and the sign of y
# (vorn_atan_quadrants, whose rows for y < 0 are those for y > 0 negated),
# atan a = atan c + atan t for c = j/256 nearest a and t = (a - c)/(1 + a c),
# atan c from vorn_atan_table as two doubles, atan t = t + t^3 Q(t^2) with
# Q's coefficients doubles, on the x87 (the SSE unit would take two trips
# through memory). off + sign * (high part of atan c) is
# exact; the rest is below 2^-8 of it.
#   [rsp]  j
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
        shr     eax, 7
        and     eax, 4                  # 4 where y < 0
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
        or      edx, eax                # and the sign of y: the row
        lea     edx, [rdx + 2*rdx]      # the row in quadwords
        fdivrp  st(1), st               # a            a = m/M
        fldz                            # 0 a
        fucomip st, st(1)               # a            ZF: a is 0
        je      3f
        fld     st(0)                   # a a
        fadd    dword ptr [vorn_exp_shifts + 4]  # a+M a   M = 3*2^54: rounded to a multiple of 1/256,
        fsub    dword ptr [vorn_exp_shifts + 4]  # c a     c = j/256, without a scaling on the way
        fld     st(0)                   # c c a
        fmul    dword ptr [vorn_atan_rows]  # j c a      256c, exact
        fistp   dword ptr [rsp]         # c a
        fld     st(0)                   # c c a
        fmul    st, st(2)               # a*c c a
        fadd    dword ptr [vorn_atan_rows + 8]  # 1+a*c c a
        fxch    st(1)                   # c 1+a*c a
        fsubp   st(2), st               # 1+a*c a-c    exact
        fxch    st(1)                   # a-c 1+a*c
        fmul    qword ptr [8*rdx + vorn_atan_quadrants + 16]  # sign(a-c) 1+a*c
        fdivrp  st(1), st               # t            sign (a-c)/(1+a*c): the row's sign
                                        #              taken before, off the chain
        fld     st(0)                   # t t
        fmul    st, st(0)               # z t          z = t^2
        fld     qword ptr [vorn_atan_series + 16]  # -1/7 z t
        fmul    st, st(1)
        fadd    qword ptr [vorn_atan_series + 8]   # 1/5-z/7 z t
        fmul    st, st(1)
        fadd    qword ptr [vorn_atan_series]       # Q z t
        fmulp   st(1), st               # zQ t
        fmul    st, st(1)               # t^3 Q  t
        faddp   st(1), st               # atan t       sign times the arctangent of |t|
        mov     eax, dword ptr [rsp]    # j
        add     eax, eax                # the row in quadwords
        fld     qword ptr [8*rax + vorn_atan_table + 8]   # l atan t   l = low part of atan c
        fmul    qword ptr [8*rdx + vorn_atan_quadrants + 16]  # sign*l atan t
        faddp   st(1), st               # sign*s       s = atan |t| + l
        fadd    qword ptr [8*rdx + vorn_atan_quadrants + 8]   # sign*s + off low
        fld     qword ptr [8*rax + vorn_atan_table]  # h .   h = high part of atan c
        fmul    qword ptr [8*rdx + vorn_atan_quadrants + 16]  # sign*h .
        fadd    qword ptr [8*rdx + vorn_atan_quadrants]       # off + sign*h .   exact
        faddp   st(1), st               # atan2(y, x)
        pop     rcx
        pop     rcx
        pop     rcx
        pop     rcx
        ret
2:      fpatan                          # atan2(y, x)  infinities, NaNs, two zeros
        ret
# a = 0 (a smaller operand 0, or a quotient below the unit's range): the
# row's offset, whose zero has the sign of y. The way above would give +0
# for -0: t's sign is taken before the series, whose t + t^3 Q is +0 for
# t = -0.
3:      fstp    st(0)                   # (empty)
        fld     qword ptr [8*rdx + vorn_atan_quadrants + 8]  # off low
        fadd    qword ptr [8*rdx + vorn_atan_quadrants]      # atan2(y, x)
        pop     rcx
        pop     rcx
        pop     rcx
        pop     rcx
        ret

        .globl  vorn_atan2
vorn_atan2:                             # x y
        jmp     vorn_arctangent         # atan2(y, x)

        .section .note.GNU-stack, "", @progbits
