// The host's code pages that rewritten routines run from.
#pragma once

#include <cstddef>
#include <cstdint>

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
