// The search for the double nearest a multiple of pi/2 in each binade.
//
// In the binade of exponent e the doubles are x = m * 2^e, 2^52 <= m < 2^53,
// and x / (pi/2) = m * beta with beta = 2^(e+1) / pi: x is near a multiple of
// pi/2 where m * beta is near an integer, and only frac(beta) matters for
// that. With F = frac(beta) * 2^P (P bits kept), the points
// (m*S, m*F - k*2^P) for all integers m and k form a lattice of basis
// (S, F), (0, 2^P). The search wants its points with m in the binade and
// |m*F - k*2^P| <= T, that is m * beta within T / 2^P of the integer k. A
// point is i*b1 + j*b2 in a reduced basis b1, b2 (Lagrange's algorithm), and
// by Cramer's rule i and j of the points inside that box lie between the
// values they take at its corners: few pairs to try, all of them tried, so
// no point of the box is missed. T starts near the expected distance of the
// nearest point and grows until the box holds one; S makes the box about
// square, which keeps the ranges of i and j short.
#include "bench/reduction_cases.h"

#include <gmpxx.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr long kFractionBits = 256;  // P; the lattice's own rounding is then 2^-200 of T
constexpr long kMantissaBits = 53;

struct Point {
  mpz_class x, y;
};

mpz_class Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }
mpz_class Cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }

// The integer nearest n/d, for d > 0.
mpz_class NearestQuotient(const mpz_class& n, const mpz_class& d) {
  const mpz_class twice = 2 * n + d, denominator = 2 * d;
  mpz_class q;
  mpz_fdiv_q(q.get_mpz_t(), twice.get_mpz_t(), denominator.get_mpz_t());
  return q;
}

// Lagrange's reduction: a becomes a shortest vector of the lattice, b the
// shortest beside it.
void Reduce(Point& a, Point& b) {
  if (Dot(a, a) > Dot(b, b)) std::swap(a, b);
  for (;;) {
    const mpz_class mu = NearestQuotient(Dot(a, b), Dot(a, a));
    b.x -= mu * a.x;
    b.y -= mu * a.y;
    if (Dot(b, b) >= Dot(a, a)) return;
    std::swap(a, b);
  }
}

// frac(2^(e+1) / pi) * 2^P, truncated; 1/pi is taken to the e+1 bits of the
// integer part, the P bits kept and 64 more.
mpz_class ScaledFraction(long e) {
  const mpfr_prec_t precision = std::max(e + 1, 0L) + kFractionBits + 64;
  mpfr_t pi, scaled;
  mpfr_inits2(precision, pi, scaled, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(pi, MPFR_RNDN);
  mpfr_ui_div(scaled, 1, pi, MPFR_RNDN);
  mpfr_mul_2si(scaled, scaled, e + 1 + kFractionBits, MPFR_RNDN);
  mpz_class f;
  mpfr_get_z(f.get_mpz_t(), scaled, MPFR_RNDZ);
  mpfr_clears(pi, scaled, static_cast<mpfr_ptr>(nullptr));
  mpz_fdiv_r_2exp(f.get_mpz_t(), f.get_mpz_t(), kFractionBits);
  return f;
}

// [ceil(min n/d), floor(max n/d)] over the four numerators, d != 0.
std::pair<mpz_class, mpz_class> QuotientRange(const mpz_class (&n)[4], const mpz_class& d) {
  const int sign = sgn(d);
  mpz_class low = sign * n[0], high = low;
  for (const mpz_class& v : n) {
    low = std::min<mpz_class>(low, sign * v);
    high = std::max<mpz_class>(high, sign * v);
  }
  const mpz_class magnitude = abs(d);
  mpz_cdiv_q(low.get_mpz_t(), low.get_mpz_t(), magnitude.get_mpz_t());
  mpz_fdiv_q(high.get_mpz_t(), high.get_mpz_t(), magnitude.get_mpz_t());
  return {low, high};
}

// The m of the binade for which m*F lies nearest a multiple of 2^P.
uint64_t NearestMantissa(const mpz_class& fraction) {
  const mpz_class one = 1;
  const mpz_class s = one << (kFractionBits - 2 * (kMantissaBits - 1));
  const mpz_class x0 = s << (kMantissaBits - 1);          // m = 2^52
  const mpz_class x1 = ((one << kMantissaBits) - 1) * s;  // m = 2^53 - 1
  Point b1{s, fraction}, b2{0, one << kFractionBits};
  Reduce(b1, b2);
  const mpz_class det = Cross(b1, b2);
  // About two points expected in the first box (its area over det), eight
  // in the next.
  for (mpz_class t = one << (kFractionBits - kMantissaBits + 1);; t <<= 2) {
    const Point corners[4] = {{x0, -t}, {x0, t}, {x1, -t}, {x1, t}};
    mpz_class iAt[4], jAt[4];
    for (int c = 0; c < 4; ++c) {
      iAt[c] = Cross(corners[c], b2);
      jAt[c] = Cross(b1, corners[c]);
    }
    const auto [iLow, iHigh] = QuotientRange(iAt, det);
    const auto [jLow, jHigh] = QuotientRange(jAt, det);
    if ((iHigh - iLow + 1) * (jHigh - jLow + 1) > 1000000) {
      std::fprintf(stderr, "reduction search: the lattice basis is not reduced\n");
      std::abort();
    }
    bool found = false;
    Point best;
    for (mpz_class i = iLow; i <= iHigh; ++i) {
      for (mpz_class j = jLow; j <= jHigh; ++j) {
        const Point p{i * b1.x + j * b2.x, i * b1.y + j * b2.y};
        if (p.x < x0 || p.x > x1 || abs(p.y) > t) continue;
        if (!found || abs(p.y) < abs(best.y)) best = p;
        found = true;
      }
    }
    if (found) {
      const mpz_class m = best.x / s;
      return m.get_ui();
    }
  }
}

// |x - k*pi/2| for the multiple nearest x = m * 2^e: pi to 192 bits below the
// last bit of x's quotient, exact enough for any distance a double can have.
double DistanceToHalfPiMultiple(double x, long e) {
  const mpfr_prec_t precision = std::max(e, 0L) + kMantissaBits + 192;
  mpfr_t halfPi, value, rest;
  mpfr_inits2(precision, halfPi, value, rest, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(halfPi, MPFR_RNDN);
  mpfr_div_2ui(halfPi, halfPi, 1, MPFR_RNDN);
  mpfr_set_d(value, x, MPFR_RNDN);
  mpfr_remainder(rest, value, halfPi, MPFR_RNDN);
  const double distance = std::fabs(mpfr_get_d(rest, MPFR_RNDN));
  mpfr_clears(halfPi, value, rest, static_cast<mpfr_ptr>(nullptr));
  return distance;
}

}  // namespace

std::vector<ReductionCase> NearestToHalfPiMultiples() {
  std::vector<ReductionCase> cases;
  // From [1, 2), which holds pi/2, to [2^1023, 2^1024).
  for (long e = 1 - kMantissaBits; e <= 1024 - kMantissaBits; ++e) {
    const uint64_t m = NearestMantissa(ScaledFraction(e));
    const double x = std::ldexp(double(m), int(e));
    cases.push_back({x, DistanceToHalfPiMultiple(x, e)});
  }
  return cases;
}
