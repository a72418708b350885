// What the reference's parts share beside MPFR itself: the exponent ranges it
// computes in, the precision that makes a sum exact, the C locale for reading
// and writing numbers, and names compared without regard to ASCII case.
#pragma once

#include <locale.h>
#include <mpfr.h>

#include <cstddef>

namespace exact {

// The x87 80-bit format in MPFR's terms (a value is m * 2^e with
// 1/2 <= m < 1): the largest finite value lies below 2^16384, the smallest
// subnormal is 2^-16445 = 1/2 * 2^-16444.
constexpr mpfr_exp_t kMachineEmax = 16384;
constexpr mpfr_exp_t kMachineEmin = -16444;

// Beyond this many bits an exact intermediate sum is rounded instead; only
// operands more than about 2^20 binary orders apart need that.
constexpr mpfr_prec_t kExactPrecisionLimit = mpfr_prec_t(1) << 20;

// Sets the exponent range for the lifetime of the object and puts the
// previous one back afterwards, whatever happens in between.
class ExponentRange {
 public:
  ExponentRange(mpfr_exp_t emin, mpfr_exp_t emax) : savedMin(mpfr_get_emin()), savedMax(mpfr_get_emax()) {
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
  }
  ~ExponentRange() {
    mpfr_set_emin(savedMin);
    mpfr_set_emax(savedMax);
  }
  ExponentRange(const ExponentRange&) = delete;
  ExponentRange& operator=(const ExponentRange&) = delete;

 private:
  mpfr_exp_t savedMin, savedMax;
};

// MPFR's own range, for a computation of several steps whose result the
// caller then brings into the current range with mpfr_check_range.
class WideRange : public ExponentRange {
 public:
  WideRange() : ExponentRange(MPFR_EMIN_DEFAULT, MPFR_EMAX_DEFAULT) {}
};

// The precision at which a + b (or a - b) is exact, at most
// kExactPrecisionLimit.
mpfr_prec_t ExactSumPrecision(mpfr_srcptr a, mpfr_srcptr b);

// The C locale for this thread while the object lives: numbers are read and
// written with a point whatever the user's LC_NUMERIC says.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t saved;
};

// True when the length characters at spelled are name, ASCII case ignored.
// Reads name no further than its terminating zero.
bool NameIs(const char* spelled, size_t length, const char* name);

}  // namespace exact
