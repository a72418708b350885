# NestedFn: a user function whose work is done in C++ by NestedBody, which
# runs routines of its own. Generated code calls it with the return address at
# [rsp] and expects the result in ST0 and rbx, rbp, rsi, rdi, r12-r15 kept;
# the C++ function wants a 16-byte aligned stack and returns in xmm0.

        .intel_syntax noprefix
        .text
        .globl  NestedFn
        .type   NestedFn, @function
NestedFn:
        push    rbp
        mov     rbp, rsp
        push    rsi
        push    rdi                     # the caller's, which C++ code may change
        and     rsp, -16
        call    NestedBody              # xmm0 = result; x87 stack as on entry
        sub     rsp, 16
        movsd   qword ptr [rsp], xmm0
        fld     qword ptr [rsp]         # result
        lea     rsp, [rbp-16]
        pop     rdi
        pop     rsi
        pop     rbp
        ret
        .size   NestedFn, . - NestedFn

        .section .note.GNU-stack, "", @progbits
