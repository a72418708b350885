#include "runner/host_code.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "classlib/exception.h"

namespace {

enum : uintptr_t { kPageSize = 4096 };  // the base page of x86-64 Linux
enum : size_t { kHostCodeBytes = kHostCodePages * kHostCodeSize };
static_assert(kHostCodeSize % kPageSize == 0, "each host code page has its own protection");

// Used only where the kernel refuses two views of one object.
alignas(kPageSize) uint8_t SwitchedHostCode[kHostCodeBytes];

struct HostCodeViews {
  uint8_t* write;      // never executable
  const uint8_t* run;  // never writable
  bool doubly;         // false: write and run are SwitchedHostCode
};

// Below 2 GiB, like the rest of the program's code, so that an address in a
// fault message reads as one of 32-bit code.
void* MapView(int file, int protection) {
  void* view = mmap(nullptr, kHostCodeBytes, protection, MAP_SHARED | MAP_32BIT, file, 0);
  return view == MAP_FAILED ? nullptr : view;
}

// The two views of one anonymous shared-memory object, or false.
bool MapTwice(HostCodeViews& views) {
  const int file = memfd_create("vorn-host-code", MFD_CLOEXEC);
  if (file < 0) return false;
  void* write = nullptr;
  void* run = nullptr;
  if (ftruncate(file, kHostCodeBytes) == 0) {
    write = MapView(file, PROT_READ | PROT_WRITE);
    run = MapView(file, PROT_READ | PROT_EXEC);
  }
  close(file);  // the mappings keep the object
  if (write == nullptr || run == nullptr) {
    if (write != nullptr) munmap(write, kHostCodeBytes);
    if (run != nullptr) munmap(run, kHostCodeBytes);
    return false;
  }
  views = {static_cast<uint8_t*>(write), static_cast<const uint8_t*>(run), true};
  return true;
}

HostCodeViews OpenViews() {
  HostCodeViews views;
  if (MapTwice(views)) return views;
  if (mprotect(SwitchedHostCode, kHostCodeBytes, PROT_READ | PROT_EXEC) != 0)
    throw Exception("Cannot make the host's code area executable");
  return {SwitchedHostCode, SwitchedHostCode, false};
}

const HostCodeViews& Views() {
  static const HostCodeViews views = OpenViews();
  return views;
}

void Protect(uint8_t* page, int protection) {
  if (mprotect(page, kHostCodeSize, protection) != 0)
    throw Exception("Cannot change the protection of the host's code area");
}

}  // namespace

const void* InstallHostCode(size_t page, const uint8_t* code, size_t size) {
  const HostCodeViews& views = Views();
  const size_t offset = page * kHostCodeSize;
  if (views.doubly) {
    std::memcpy(views.write + offset, code, size);
  } else {
    Protect(views.write + offset, PROT_READ | PROT_WRITE);
    std::memcpy(views.write + offset, code, size);
    Protect(views.write + offset, PROT_READ | PROT_EXEC);
  }
  return views.run + offset;
}

const void* HostCodeArea() { return Views().run; }
size_t HostCodeAreaSize() { return kHostCodeBytes; }
bool HostCodeDoublyMapped() { return Views().doubly; }
