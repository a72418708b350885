// The checks of page protection share this reading of /proc/self/maps
// (header only).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Every mapping of this process, as /proc/self/maps gives them: start, end
// and the permission letters.
struct Mapping {
  uintptr_t start, end;
  std::string permissions;
};

inline std::vector<Mapping> Mappings() {
  std::vector<Mapping> mappings;
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return mappings;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long start, end;
    char permissions[8];
    if (std::sscanf(line, "%lx-%lx %7s", &start, &end, permissions) == 3)
      mappings.push_back({start, end, permissions});
  }
  std::fclose(maps);
  return mappings;
}

inline const Mapping* MappingOf(const std::vector<Mapping>& mappings, const void* address) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  for (const Mapping& m : mappings)
    if (a >= m.start && a < m.end) return &m;
  return nullptr;
}

// Fails the test for every page of the process that is writable and
// executable at once.
inline void ExpectNoPageWritableAndExecutable(const std::vector<Mapping>& mappings) {
  ASSERT_FALSE(mappings.empty());
  for (const Mapping& m : mappings)
    EXPECT_FALSE(m.permissions[1] == 'w' && m.permissions[2] == 'x')
        << std::hex << m.start << "-" << m.end << " " << m.permissions;
}
