// The start-up check that every address generated code may name lies below
// 2 GiB, where a 32-bit absolute address (a disp32, sign-extended in 64-bit
// code) reaches it.
#pragma once

#include <cstddef>

enum : size_t { kReachMessageSize = 200 };

// An address of the program besides the library's and the runner's own: a
// cell or a function that generated code names, handed in by the program.
struct ReachItem {
  const char* name;
  const void* address;
  size_t size;  // bytes from address that must lie in reach; 1 for a function
};

// Checks the library's tables (variables, user functions, the built-in table
// and every built-in's entry, the constant pool), the registered user
// functions, the host's code area, and the count items the program hands in
// (its own cells and functions). Returns true when all lie below 2 GiB;
// otherwise writes into message (kReachMessageSize bytes) a text naming the
// first that does not, and returns false.
bool CheckAddressReach(const ReachItem* program, size_t count, char* message);
