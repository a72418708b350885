// Memory that routines are copied into and run from.
#pragma once

#include <cstddef>
#include <cstdint>

enum : size_t { kExecAreaSize = 400 };

// 400 bytes among the program's own static data, zero at start and page
// aligned, that a plain evaluation copies the routine into.
extern uint8_t ExecArea[kExecAreaSize];

enum : uint32_t { PAGE_EXECUTE_READWRITE = 0x40 };

// Stand-in for the Windows call: changes the protection of the pages that
// hold [address, address+size). Only PAGE_EXECUTE_READWRITE is known; the old
// protection is reported as PAGE_EXECUTE_READWRITE's read+write counterpart
// (0x04). Returns non-zero on success.
int VirtualProtect(void* address, size_t size, uint32_t newProtect, uint32_t* oldProtect);
