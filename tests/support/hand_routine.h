// A 32-bit routine put together by hand in a test, from byte groups and the
// addresses of cells (static data of a -no-pie test program, so below 2 GiB),
// run through this host's rewriting and guard.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runner/run_routine.h"

class HandRoutine {
 public:
  enum : size_t { kCapacity = 96 };

  HandRoutine& Op(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) Put(b);
    return *this;
  }
  HandRoutine& Address(const void* cell) {
    const uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell));
    for (int i = 0; i < 4; ++i) Put(static_cast<uint8_t>(a >> (8 * i)));
    return *this;
  }
  void Run() const { RunRoutine(bytes_, size_); }
  HostRoutine Prepare() const { return PrepareRoutine(bytes_, size_); }

 private:
  void Put(uint8_t b) {
    if (size_ == kCapacity) std::abort();  // a test wrote a routine too long for its buffer
    bytes_[size_++] = b;
  }

  uint8_t bytes_[kCapacity];
  size_t size_ = 0;
};
