# Calls a built-in directly, natively, to check its value, the x87 status it
# leaves and how many registers it uses.
#
# double CallBuiltin(uint32_t entry, double a, double b, int operands,
#                    int occupied, uint16_t* status)
#   edi entry, xmm0 a, xmm1 b, esi operands (1: a; 2: a then b),
#   edx registers filled with 1 before the operands, rcx where the status goes.
# The unit is initialised first (all exceptions masked, extended precision,
# round to nearest), so faults show as status flags, not as signals.

        .intel_syntax noprefix
        .text
        .globl  CallBuiltin
CallBuiltin:
        mov     r8, rcx
        fninit
1:      test    edx, edx
        jz      2f
        fld1                            # a register in use by the caller
        sub     edx, 1
        jmp     1b
2:      sub     rsp, 24
        movsd   qword ptr [rsp], xmm0
        movsd   qword ptr [rsp+8], xmm1
        fld     qword ptr [rsp]         # a
        cmp     esi, 2
        jne     3f
        fld     qword ptr [rsp+8]       # b a
3:      mov     eax, edi
        call    rax                     # result
        fnstsw  ax
        mov     word ptr [r8], ax
        fstp    qword ptr [rsp]
        movsd   xmm0, qword ptr [rsp]
        add     rsp, 24
        fninit
        ret

# Calls a built-in directly, natively, with operands and result of the x87's
# 64 bits, for the measurements at 64 bits.
#
# void CallBuiltinExtended(uint32_t entry, const long double* a,
#                          const long double* b, int operands,
#                          long double* result)
#   edi entry, rsi a, rdx b (read for two operands: a then b), ecx operands,
#   r8 where the result goes.
# The unit is initialised first (all exceptions masked, extended precision,
# round to nearest), so a fault leaves a NaN or an infinity, no signal.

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
