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
# In ST0 x, eax the address of ch and cl, ecx 0 or 1; out ST0; two x87
# registers beyond x; eax, ecx and flags changed.
        .globl  vorn_exp2_of_product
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
# In ST0 x, out ST0 e^x - 1; two x87 registers beyond x; eax, ecx and flags
# changed.
        .globl  vorn_expm1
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

# x limited to 2^80 in magnitude first: e^x is beyond the unit's range from
# far below on either side, but x log2(e) could overflow where e^x is 0.
        .globl  vorn_exp
vorn_exp:                               # x
        call    vorn_clamp_exponent     # x
        mov     eax, offset vorn_log2_e
        xor     ecx, ecx                # not halved
        jmp     vorn_exp2_of_product    # e^x

        .globl  vorn_exp2
vorn_exp2:                              # x
        jmp     vorn_exp2_core          # 2^x

# An integral x up to 350 in magnitude takes 10^x from vorn_ten_powers:
# exact up to 10^27, and rounded to odd at 64 bits beyond, so that the double
# it rounds to is the correctly rounded one (2^(x log2 10) fell just short
# of 100 at 2, and floor(exp10(2)) was 99; at 126 the product's last bit
# decides between two doubles). Any other x takes 2^(x log2 10).
        .globl  vorn_exp10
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

# b limited to 2^80 in magnitude, its sign kept. Beyond that 2^(b log2 a)
# is 1 for a = 1 and beyond the unit's range either way for any other a, as
# before; but the product b log2 a itself could overflow where the result
# is 0. exp and exp10 limit their argument so too.     b
# In ST0 b, out ST0 b or +-2^80; two x87 registers beyond b; eax and flags
# changed.
        .globl  vorn_clamp_exponent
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

        .section .note.GNU-stack, "", @progbits
