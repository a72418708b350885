/*
 * Tests CheckAddressReach, which returns whether each item's bytes lie below 2 GiB and otherwise
 * writes a message naming the item. A static double passes. The stack cell, a 9-byte item at
 * 0x7FFFFFF8 whose last byte is 0x80000000, and a byte at 0x80000000 are refused, with their name
 * and hex address in the message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runner/address_check.h"

namespace {

double staticCell;

TEST(AddressReach, TheLibraryAndTheHostAreInReach) {
  char message[kReachMessageSize] = "";
  const ReachItem cell{"staticCell", &staticCell, sizeof staticCell};
  EXPECT_TRUE(CheckAddressReach(&cell, 1, message)) << message;
}

TEST(AddressReach, AnItemBeyond2GiBIsRefusedByName) {
  int stackCell = 0;  // the stack lies far above 4 GiB
  const struct {
    ReachItem item;
    const char* address;
  } cases[] = {
      {{"stackCell", &stackCell, sizeof stackCell}, nullptr},
      {{"lastByteBeyond", reinterpret_cast<const void*>(uintptr_t{0x7FFFFFF8}), 9}, "7FFFFFF8"},
      {{"at2GiB", reinterpret_cast<const void*>(uintptr_t{0x80000000}), 1}, "80000000"},
  };
  for (const auto& c : cases) {
    char message[kReachMessageSize] = "";
    EXPECT_FALSE(CheckAddressReach(&c.item, 1, message)) << c.item.name;
    EXPECT_NE(std::strstr(message, c.item.name), nullptr) << message;
    // The stack address differs from run to run, so only the name is checked for it.
    if (c.address) {
      EXPECT_NE(std::strstr(message, c.address), nullptr) << message;
    }
  }
  // 8 bytes from 0x7FFFFFF8 end at 0x7FFFFFFF, the last byte below 2 GiB, so this item is one byte
  // short of lastByteBeyond and is accepted.
  const ReachItem lastByteInside{"lastByteInside", reinterpret_cast<const void*>(uintptr_t{0x7FFFFFF8}), 8};
  char message[kReachMessageSize] = "";
  EXPECT_TRUE(CheckAddressReach(&lastByteInside, 1, message)) << message;
}

}  // namespace
