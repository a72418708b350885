# The tables and constants the built-ins read, and ExprFunctionTable, the
# entry of each built-in in the order of builtins.def. Every label here is
# global: the code of each family names it by its absolute address.

#include "vorn/builtins/shared.inc"

        .globl  vorn_arcsine_quadrants
        .globl  vorn_arcsine_rows
        .globl  vorn_arcsine_side
        .globl  vorn_atan_points
        .globl  vorn_atan_quadrants
        .globl  vorn_atan_series
        .globl  vorn_atan_table
        .globl  vorn_cbrt_rows
        .globl  vorn_cbrt_start
        .globl  vorn_cos_kernel
        .globl  vorn_half_pi_parts
        .globl  vorn_half_pi_rest
        .globl  vorn_log_kernel
        .globl  vorn_sin_kernel

        .section .rodata
        .balign 4
# 2/pi rounded to a double, read by vorn_reduce_half_pi.
        .balign 8
        .globl  vorn_two_over_pi_double
vorn_two_over_pi_double:
        .double 0.63661977236758134308

# The coefficients of the kernels of sin, cos and ln, made by
# scripts/trig_kernels.sollya and scripts/log_kernel.sollya, and the bounds
# and signs their code reads.
        .balign 8
#include "vorn/builtins/trig_kernels.inc"
        .globl  vorn_tan_kernel
#include "vorn/builtins/tan_kernel.inc"
#include "vorn/builtins/tan_tail.inc"
#include "vorn/builtins/log_kernel.inc"
        .globl  vorn_ln_near_one
vorn_ln_near_one:
        .float  0.015625                # 2^-6: ln takes the kernel below it
        .globl  vorn_log2_rows
vorn_log2_rows:
        .float  256, 0.5                # pow's row of vorn_log2_table: 256 (m - 1) - 1/2 rounded
        .globl  vorn_reduce_at_once
vorn_reduce_at_once:
        .float  0.0009765625            # 2^-10: the rest of pi/2 at once from here
        .globl  vorn_reduce_bounds
vorn_reduce_bounds:
        .long   0x4E800000, 0x3F490FDA  # 2^30 and 0.78539812, the single below pi/4
        .globl  vorn_atan_rows
vorn_atan_rows:
        .float  256, 0.00390625, 1      # 256, 1/256 and 1 for the arctangent's row
        .globl  vorn_single_scales
vorn_single_scales:
        .float  126                     # 2^n is a single, halved or not, for |n| below this
        .balign 8
        .globl  vorn_cbrt_thirds
vorn_cbrt_thirds:
        .double 0.33333333333333331, 3  # for cbrt's Newton steps
        .globl  vorn_quadrant_signs
vorn_quadrant_signs:
        .float  1, 1, -1, -1            # sin x = +-sin r or +-cos r by n mod 4

# log2(e) and log2(10) as a double of 32 significant bits and the rest,
# read by vorn_exp2_of_product.
        .balign 8
        .globl  vorn_log2_e
vorn_log2_e:
        .quad   0x3FF7154765200000, 0x3DE705FC2EEFA200  # 1.4426950407214463 + 1.675e-10
        .globl  vorn_log2_ten
vorn_log2_ten:
        .quad   0x400A934F09600000, 0x3E09A3715FC9257F  # 3.3219280941411853 + 7.462e-10

# Read by the exp family's way through the table (exp.S), made by
# scripts/exp_table.sollya; and the constants that code takes beside it:
# 3*2^62 and 3*2^54, which an x87 sum rounds to an integer or to a multiple
# of 1/256; 256; 1; 1/2 (which the hyperbolic functions halve by); and
# 2^62, below which the first rounds to an integer.
        .globl  vorn_exp_kernel
        .globl  vorn_exp2_kernel
        .globl  vorn_exp_reduction
        .globl  vorn_exp10_reduction
        .globl  vorn_ln_ten
        .globl  vorn_exp_table
#include "vorn/builtins/exp_table.inc"
        .balign 4
        .globl  vorn_exp_shifts
vorn_exp_shifts:
        .long   0x5F400000, 0x5B400000, 0x43800000, 0x3F800000, 0x3F000000, 0x5E800000
        .globl  vorn_exp_toward_zero
vorn_exp_toward_zero:
        .float  -0.5, 0.5               # for x >= 0 and x <= 0: e^x - 1 takes nd toward 0
# The table's way serves exp, exp2 and exp10 below these (singles): 2^t
# stays within the unit's range, not a denormal, and n within 2^23.
        .globl  vorn_exp_bounds
vorn_exp_bounds:
        .float  11355, 16381, 4931

# Read by vorn_pow and vorn_cbrt, which take a significand apart in
# the SSE unit (rows of 16 bytes, for por and pand), and their bounds.
        .balign 16
        .globl  vorn_double_bits
vorn_double_bits:
        .quad   0x3FF0000000000000, 0   # the exponent of 1, on the first 53 bits
        .quad   0x00000000000007FF, 0   # the last 11 bits
        .quad   0x4330000000000000      # 2^52: with an integer below it in its last bits, 2^52 + i
        .quad   0x3C00000000000000      # 2^-63
        .quad   0x000FFFFFFFFFFFFF, 0   # a double's bits after the point
        .quad   0x7FD0000000000000      # 2^1022: arguments from 2^-1021 up to this
        .quad   0x0020000000000000      # 2^-1021  are split as a double and its rest
        .long   0x5F800000              # 2^64 as a single: a denormal base scaled to a normal one
        .long   0x6F800000              # 2^96 as a single: a double's denormals scaled twice
        .double 0.48089834696298783     # log2(e)/3 and log2(e)/2, near enough
        .double 0.72134752044448170     # for a cubic good to 2^-25

# Read by vorn_power_of_positive: a row of kLog2Row bytes for each 1/256
# of the significand, made by scripts/log2_table.sollya.
        .balign 8
        .globl  vorn_log2_table
vorn_log2_table:
#include "vorn/builtins/log2_table.inc"
        .size   vorn_log2_table, . - vorn_log2_table

# Read by ln, log2, log10 and ln(1 + w) (log.S), made by
# scripts/log_table.sollya; and the constants that code takes beside it: the
# table's way serves x in [2^-1022, 2^1021) (doubles: below, x is no normal
# double; above, r 2^-E would be none), 1 as a double, 1 and 1/2 as singles,
# the mask that cuts a double to 43 bits, 2^32 (asinh, acosh) and +-1/2
# (atanh).
        .globl  vorn_log_table
        .globl  vorn_ln_base
        .globl  vorn_log2_base
        .globl  vorn_log10_base
#include "vorn/builtins/log_table.inc"
        .balign 8
        .globl  vorn_log_bounds
vorn_log_bounds:
        .quad   0x7FC0000000000000, 0x0010000000000000  # 2^1021, 2^-1022
        .quad   0x3FF0000000000000                      # 1
        .float  1, 0.5
        .quad   0xFFFFFFFFFFFFFC00      # a double's first 43 bits
        .float  4294967296              # 2^32: asinh and acosh take ln 2a from here
        .float  0.5, 0.5, -0.5, -0.5    # atanh's halving, with the sign
        .float  1, 1, -1, -1            # asinh's sign
        .float  0.0078125, 0.000244140625  # 2^-7, 2^-12: atanh and acosh take ln(1 + w) by the table from here

# Read by vorn_arctangent, made by scripts/atan_table.sollya.
        .balign 8
#include "vorn/builtins/atan_table.inc"

# Read by asin, acos and atan, made by scripts/arcsine_rows.sollya.
        .balign 8
#include "vorn/builtins/arcsine_rows.inc"
# asin's and acos's row of vorn_atan_quadrants by 4 (acos) + 2 (x < 0) + s
# (s: |x| larger than sqrt(1 - x^2)): asin atan2(x, c), acos atan2(c, x).
vorn_arcsine_quadrants:
        .byte   0, 1, 4, 5, 1, 0, 3, 2
# Above this |x| asin and acos take sqrt(1 - x^2) as the smaller operand;
# and the quarter they take the root of (1 - x^2)/4 with.
vorn_arcsine_side:
        .long   0x3F3504F3, 0x3E800000  # 1/√2, 1/4 as singles
        .long   0x44800000              # 2^10: atan's |x| held within a single's range

# Read by vorn_cbrt, made by scripts/cbrt_table.sollya.
        .balign 8
#include "vorn/builtins/cbrt_table.inc"

# Read by vorn_exp10, made by scripts/ten_powers.py.
        .globl  vorn_ten_powers
vorn_ten_powers:
#include "vorn/builtins/ten_powers.inc"
        .size   vorn_ten_powers, . - vorn_ten_powers

# Read by vorn_reduce_large.
        .balign 4
        .globl  vorn_two_over_pi
vorn_two_over_pi:
#include "vorn/builtins/two_over_pi.inc"
        .size   vorn_two_over_pi, . - vorn_two_over_pi

        .balign 4
        .globl  ExprFunctionTable
ExprFunctionTable:
#define BUILTIN(name, arity, extra, form, entry) .long entry;
#include "vorn/builtins.def"
#undef BUILTIN
        .long   0                                                   # end
        .size   ExprFunctionTable, . - ExprFunctionTable


# Read by vorn_exp2_of_product, vorn_clamp_exponent and vorn_exp10: bounds
# read from here rather than stored on a frame the closing pops read back.
        .balign 4
        .globl  vorn_exp_limits
vorn_exp_limits:
        .long   kSingle2To16, kSingle2To80, kSingleBeyondTenPowers  # 2^16, 2^80, 351
        .globl  vorn_hyperbolic_bounds
vorn_hyperbolic_bounds:
        .float  32, 64, 0.625           # sinh: e^-|x| below the last bit; tanh: +-1, its two forms

        .section .note.GNU-stack, "", @progbits
