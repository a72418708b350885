// Bytes written as hex text ("DD 05 38 51 40 00"), the way the processor
// manual and objdump show them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

inline std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> bytes;
  for (char* end; *text;) {
    const unsigned long b = std::strtoul(text, &end, 16);
    if (end == text) break;
    bytes.push_back(static_cast<uint8_t>(b));
    text = end;
  }
  return bytes;
}
