# The bench's two user functions. Generated code calls them with this host's
# convention: return address at [rsp], the doubles from [rsp+8] on, the first
# at the lowest address; the result is left in ST(0) at the unit's working
# precision, not narrowed to a double. No other register is touched.
#
# The executable is linked -no-pie, so the constant is named by its absolute
# address.

        .intel_syntax noprefix

        .section .rodata
        .balign 4
LorzOne:
        .long   0x3F800000              # 1.0 in single precision

        .text

# LorzFn(x) = 1 / (x*x + 1)
        .globl  LorzFn
        .type   LorzFn, @function
LorzFn:
        fld     qword ptr [rsp+8]       # ST0 = x
        fmul    qword ptr [rsp+8]       # ST0 = x*x
        fadd    dword ptr [LorzOne]     # ST0 = x*x + 1
        fdivr   dword ptr [LorzOne]     # ST0 = 1 / (x*x + 1)
        ret
        .size   LorzFn, . - LorzFn

# SumFn(a, b, c) = (a + b) + c
        .globl  SumFn
        .type   SumFn, @function
SumFn:
        fld     qword ptr [rsp+8]       # ST0 = a
        fadd    qword ptr [rsp+16]      # ST0 = a + b
        fadd    qword ptr [rsp+24]      # ST0 = (a + b) + c
        ret
        .size   SumFn, . - SumFn

        .section .note.GNU-stack, "", @progbits
