# Timed loops for bench/builtin_speed.cpp: a built-in, or one x87
# instruction, applied to each of n arguments, as independent calls or as
# one dependent chain. Plain x86-64 code, called from C++ (System V).
#
# void BuiltinLoop(uint32_t entry, const double* args, uint64_t n,
#                  double* out, int chain, double second)
#   edi entry (the built-in's address), rsi args, rdx n, rcx out,
#   r8d chain: 0 each call on args[i] alone; 1 on args[i] + 0 * the result
#   before, so that each call waits for the one before;
#   xmm0 second: the second operand of a two-operand built-in (ST0), or NaN
#   for a one-operand one.
# The unit is initialised with every exception masked; the sum of the
# results goes to *out, so that no call can be left out.

        .intel_syntax noprefix
        .text
        .globl  BuiltinLoop
BuiltinLoop:
        push    rbx
        push    r12
        push    r13
        push    r14
        sub     rsp, 24
        mov     ebx, edi                # entry
        mov     r12, rsi                # args
        mov     r13, rdx                # n
        mov     r14, rcx                # out
        movsd   qword ptr [rsp], xmm0   # second operand
        mov     dword ptr [rsp+16], r8d # chain
        fninit
        fldz                            # sum
        fldz                            # last sum
        xor     ecx, ecx
1:      cmp     rcx, r13
        jae     4f
        fld     qword ptr [r12 + 8*rcx] # a last sum
        cmp     dword ptr [rsp+16], 0
        je      2f
        fldz                            # 0 a last sum
        fmul    st, st(2)               # 0*last a last sum
        faddp   st(1), st               # a' last sum
2:      movsd   xmm0, qword ptr [rsp]
        ucomisd xmm0, xmm0
        jp      3f                      # one operand
        fld     qword ptr [rsp]         # b a' last sum
3:      push    rcx
        push    rcx
        call    rbx                     # f last sum
        pop     rcx
        pop     rcx
        fstp    st(1)                   # f sum        f becomes last
        fadd    st(1), st               # f sum+f
        add     rcx, 1
        jmp     1b
4:      fstp    st(0)                   # sum
        fstp    qword ptr [r14]
        add     rsp, 24
        pop     r14
        pop     r13
        pop     r12
        pop     rbx
        ret

# The x87 instructions the built-ins were once thin wrappers over, each as a
# routine of the built-ins' shape: operand in ST0, result in ST0.
        .globl  RawFsin, RawFcos, RawFptan, RawFyl2x, RawF2xm1
RawFsin:
        fsin
        ret
RawFcos:
        fcos
        ret
RawFptan:
        fptan
        fstp    st(0)
        ret
RawFyl2x:                               # ln x
        fldln2
        fxch    st(1)
        fyl2x
        ret
RawF2xm1:                               # 2^x - 1 for |x| <= 1
        f2xm1
        ret

        .section .note.GNU-stack, "", @progbits
