// The distance of two doubles in units in the last place: how many doubles
// lie between them, counted across zero.
#pragma once

#include <cstdint>
#include <cstring>

inline int64_t UlpDistance(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  if (x < 0) x = INT64_MIN - x;
  if (y < 0) y = INT64_MIN - y;
  return x > y ? x - y : y - x;
}
