// The doubles nearest a multiple of pi/2, one for each binade from [1, 2) to
// [2^1023, 2^1024): the arguments whose reduction for sin, cos, tan and cot
// cancels the most leading bits, found by a search of the whole binade.
#pragma once

#include <vector>

struct ReductionCase {
  double x;         // m * 2^e, 2^52 <= m < 2^53
  double distance;  // |x - k*pi/2| for the nearest multiple k*pi/2
};

// In order of the binades; quick enough to compute at start-up.
std::vector<ReductionCase> NearestToHalfPiMultiples();
