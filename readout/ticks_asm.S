// The two instructions that C++ cannot say, CPUID leaf 0 and RDTSC, and the
// empty routine the loop figure subtracts. System V AMD64: the first argument
// arrives in rdi.

        .text

// void ProbeCpu(char* buffer)
// Writes the vendor identification (EBX, EDX, ECX of CPUID leaf 0) into bytes
// 0 to 11 of buffer, or, when the highest standard leaf is 0, that zero into
// bytes 0 to 3. Byte 12 is never written.
        .globl  ProbeCpu
        .type   ProbeCpu, @function
ProbeCpu:
        pushq   %rbx                    // CPUID writes ebx, which the caller keeps
        xorl    %eax, %eax              // leaf 0
        cpuid                           // eax = highest standard leaf; ebx, edx, ecx = vendor
        testl   %eax, %eax
        jz      1f                      // leaf 0 is the only one: no vendor to store
        movl    %ebx, 0(%rdi)           // bytes 0-3, e.g. "Genu"
        movl    %edx, 4(%rdi)           // bytes 4-7, e.g. "ineI"
        movl    %ecx, 8(%rdi)           // bytes 8-11, e.g. "ntel"
        popq    %rbx
        ret
1:      movl    %eax, 0(%rdi)           // bytes 0-3 = 0
        popq    %rbx
        ret
        .size   ProbeCpu, .-ProbeCpu

// void ReadTimeStamp(uint64_t* cell)
// Stores the time-stamp counter into cell, low half first. Deliberately
// without a serialising instruction: both timing loops read through this
// same routine, so its own cost drops out of the difference.
        .globl  ReadTimeStamp
        .type   ReadTimeStamp, @function
ReadTimeStamp:
        rdtsc                           // edx:eax = time-stamp counter
        movl    %eax, 0(%rdi)           // low 32 bits at the lower address
        movl    %edx, 4(%rdi)           // high 32 bits
        ret
        .size   ReadTimeStamp, .-ReadTimeStamp

// void EmptyRoutine()
// Returns at once: timed in a loop of calls, it gives the cost of the calls
// alone, which the loop over a routine pays as well.
        .globl  EmptyRoutine
        .type   EmptyRoutine, @function
EmptyRoutine:
        ret
        .size   EmptyRoutine, .-EmptyRoutine

        .section .note.GNU-stack,"",@progbits
