#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/exec_area.h"
#include "runner/run_routine.h"
#include "tests/runner/hex.h"
#include "tests/support/mappings.h"

namespace {

alignas(4096) uint8_t scratch[2 * 4096];

TEST(VirtualProtect, RefusesWhatItDoesNotKnow) {
  const struct {
    const char* name;
    void* address;
    size_t size;
    uint32_t protection;
    int result;
  } cases[] = {
      {"read_write_execute", ExecArea, kExecAreaSize, PAGE_EXECUTE_READWRITE, 1},
      {"across_a_page_end", scratch + 4000, 200, PAGE_EXECUTE_READWRITE, 1},
      {"no_bytes", ExecArea, 0, PAGE_EXECUTE_READWRITE, 0},
      {"read_only", ExecArea, kExecAreaSize, 0x02, 0},
      {"read_execute", ExecArea, kExecAreaSize, 0x20, 0},
  };
  for (const auto& c : cases) {
    uint32_t old = 0;
    EXPECT_EQ(VirtualProtect(c.address, c.size, c.protection, &old), c.result) << c.name;
    EXPECT_EQ(old, c.result ? 0x04u : 0u) << c.name;
  }
}

// After the start-up's call on ExecArea and a prepared routine, ExecArea is
// writable but not executable, the routine runs from a page that is not
// writable, and no page of the process is both.
TEST(VirtualProtect, NoPageIsWritableAndExecutableAtOnce) {
  const std::vector<uint8_t> routine = Hex("D9 E8 DD D8 C3");
  const void* entry = reinterpret_cast<const void*>(PrepareRoutine(routine.data(), routine.size()));
  uint32_t old;
  ASSERT_NE(VirtualProtect(ExecArea, kExecAreaSize, PAGE_EXECUTE_READWRITE, &old), 0);
  const std::vector<Mapping> mappings = Mappings();
  ExpectNoPageWritableAndExecutable(mappings);
  const Mapping* run = MappingOf(mappings, entry);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->permissions.substr(0, 3), "r-x");
  const Mapping* copy = MappingOf(mappings, ExecArea);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->permissions.substr(0, 3), "rw-");
}

}  // namespace
