// Memory that routines are copied into and run from on this host.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// The program's copy of a plain routine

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

// ---------------------------------------------------------------------------
// The host's code pages

enum : size_t {
  kHostCodeSize = 4096,  // one page of x86-64 code: the most one rewritten routine takes
  kHostCodePages = 4,    // routines running inside one another may each have one
};

// Puts size bytes (at most kHostCodeSize) of x86-64 code into host code page
// `page` and returns the address it runs from.
//
// The pages are one shared-memory object mapped twice: a view that is
// writable and never executable, which the code is written through, and a
// view that is executable and never writable, which it runs from, both below
// 2 GiB like the rest of the program's code. Making a
// routine runnable then changes no page protection, and no TLB is flushed.
// Where the kernel refuses that mapping, one view is switched between
// read+write and read+execute around each write instead. Throws Exception
// when neither works.
const void* InstallHostCode(size_t page, const uint8_t* code, size_t size);

// The executable view of the pages (kHostCodePages * kHostCodeSize bytes).
const void* HostCodeArea();
size_t HostCodeAreaSize();

// True when the pages are the two views of one object; false when the one
// view's protection is switched around each write.
bool HostCodeDoublyMapped();
