/*
 * Defines the page-aligned copy area and mimics the protection call with mprotect, which only ever
 * makes the covering pages readable and writable.
 */
#include "app/exec_area.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

enum : uintptr_t { kPageSize = 4096 };  // the base page of x86-64 Linux
enum : uint32_t { PAGE_READWRITE = 0x04 };

}  // namespace

alignas(kPageSize) uint8_t ExecArea[kExecAreaSize];

int VirtualProtect(void* address, size_t size, uint32_t newProtect, uint32_t* oldProtect) {
  if (newProtect != PAGE_EXECUTE_READWRITE || size == 0) return 0;
  const uintptr_t first = reinterpret_cast<uintptr_t>(address) & ~(kPageSize - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
  // Rounds the end up to a page boundary: address 4000 with size 400 ends at 4400, so pages [0,
  // 8192) change.
  const uintptr_t pagesEnd = (end + kPageSize - 1) & ~(kPageSize - 1);
  const int failed =
      mprotect(reinterpret_cast<void*>(first), pagesEnd - first, PROT_READ | PROT_WRITE);
  if (oldProtect) *oldProtect = PAGE_READWRITE;
  return failed ? 0 : 1;
}
