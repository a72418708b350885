# Calls a built-in directly, natively, with operands and result of the x87's
# 64 bits, for the accuracy benchmark's measurement at 64 bits.
#
# void CallBuiltinExtended(uint32_t entry, const long double* a,
#                          const long double* b, int operands,
#                          long double* result)
#   edi entry, rsi a, rdx b (read for two operands: a then b), ecx operands,
#   r8 where the result goes.
# The unit is initialised first (all exceptions masked, extended precision,
# round to nearest), so a fault leaves a NaN or an infinity, no signal.

        .intel_syntax noprefix
        .text
        .globl  CallBuiltinExtended
CallBuiltinExtended:
        fninit
        fld     tbyte ptr [rsi]         # a
        cmp     ecx, 2
        jne     1f
        fld     tbyte ptr [rdx]         # b a
1:      push    r8
        push    r8
        mov     eax, edi
        call    rax                     # result
        pop     r8
        pop     r8
        fstp    tbyte ptr [r8]          # (empty)
        fninit
        ret

        .section .note.GNU-stack, "", @progbits
