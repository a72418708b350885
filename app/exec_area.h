// The program's copy of a plain routine and the stand-in for the Windows call
// that the start-up makes on it.
#pragma once

#include <cstddef>
#include <cstdint>

enum : size_t { kExecAreaSize = 400 };

// 400 bytes among the program's own static data, zero at start, that a plain
// evaluation copies the routine's 32-bit bytes into. The routine is then
// rewritten from there into the host's code pages and runs from those: this
// host runs no 32-bit code, so ExecArea itself is never executed.
extern uint8_t ExecArea[kExecAreaSize];

enum : uint32_t { PAGE_EXECUTE_READWRITE = 0x40 };

// Stand-in for the Windows call. Only PAGE_EXECUTE_READWRITE is known. The
// pages that hold [address, address+size) are made readable and writable, and
// their old protection is reported as PAGE_EXECUTE_READWRITE's read+write
// counterpart (0x04). They are not made executable: no page of this program
// is writable and executable at once, and what the call is for, running the
// routine copied there, the host's code pages do. Returns non-zero on
// success.
int VirtualProtect(void* address, size_t size, uint32_t newProtect, uint32_t* oldProtect);
