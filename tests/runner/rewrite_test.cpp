/*
 * Tests PrepareRoutine, which turns a 32-bit routine's bytes, up to its first C3, into host code
 * in the host code area and returns the entry. Table rows compare the prepared bytes with expected
 * encodings. Refusal rows check that the thrown Exception's message names the offending byte,
 * offset or address. Other tests check that a refusal leaves the prepared code as it was, that the
 * code page is r-x with no page both writable and executable, and that successive preparations
 * reuse one entry that can be run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classlib/exception.h"
#include "runner/host_code.h"
#include "runner/run_routine.h"
#include "tests/runner/hex.h"
#include "tests/support/mappings.h"

namespace {

// One accepted routine: name labels the generated test, and both byte strings are hex text read by
// Hex.
struct RewriteCase {
  const char* name;
  const char* routine;  // 32-bit bytes, C3 appended by the test
  const char* host;     // expected x86-64 bytes (GNU as), C3 appended by the test
};

// The expected forms are the manual's encodings, checked against GNU as.
const RewriteCase kRewrites[] = {
    {"register_forms", "DE C1 DE E9 DE E1 DE C9 DE F9 DE F1 D9 FE D9 FF D9 FA D9 E1 D9 E0 D9 FC "
                       "D8 C8 D9 E8 DD D8",
     "DE C1 DE E9 DE E1 DE C9 DE F9 DE F1 D9 FE D9 FF D9 FA D9 E1 D9 E0 D9 FC D8 C8 D9 E8 DD D8"},
    {"fld_m64", "DD 05 38 51 40 00", "DD 04 25 38 51 40 00"},
    {"fstp_m64", "DD 1D 38 51 40 00", "DD 1C 25 38 51 40 00"},
    {"arith_m64", "DC 05 10 00 00 00 DC 25 10 00 00 00 DC 2D 10 00 00 00 DC 0D 10 00 00 00 "
                  "DC 35 10 00 00 00 DC 3D 10 00 00 00",
     "DC 04 25 10 00 00 00 DC 24 25 10 00 00 00 DC 2C 25 10 00 00 00 DC 0C 25 10 00 00 00 "
     "DC 34 25 10 00 00 00 DC 3C 25 10 00 00 00"},
    {"push_m32", "FF 35 38 51 40 00", "48 83 EC 04 8B 0C 25 38 51 40 00 89 0C 24"},
    {"call_m32", "FF 15 38 51 40 00", "8B 0C 25 38 51 40 00 FF D1"},
    {"call_indexed", "FF 14 85 38 51 40 00", "8B 0C 85 38 51 40 00 FF D1"},
    {"jmp_indexed", "FF 24 85 38 51 40 00", "8B 0C 85 38 51 40 00 FF E1"},
    {"add_esp", "83 C4 F8 83 C4 18", "48 83 C4 F8 48 83 C4 18"},
    {"fstp_esp", "DD 1C 24", "DD 1C 24"},
    {"mov_eax_nop", "90 B8 20 00 00 00", "90 B8 20 00 00 00"},
    {"highest_reachable_address", "DD 05 FF FF FF 7F", "DD 04 25 FF FF FF 7F"},
};

// Each kRewrites row becomes its own test, named after its name field.
class Rewrite : public testing::TestWithParam<RewriteCase> {};

// C3 is appended to both sides, so the final return is compared too.
TEST_P(Rewrite, GivesTheX64Form) {
  std::vector<uint8_t> routine = Hex(GetParam().routine);
  routine.push_back(0xC3);
  std::vector<uint8_t> expected = Hex(GetParam().host);
  expected.push_back(0xC3);
  // Only expected.size() bytes from the entry are compared, because the output may be longer than
  // the input and the area may hold more bytes past it.
  const auto* entry = reinterpret_cast<const uint8_t*>(PrepareRoutine(routine.data(), routine.size()));
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + expected.size()), expected);
}

// The names become test names, so each must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Forms, Rewrite, testing::ValuesIn(kRewrites),
                         [](const auto& info) { return std::string(info.param.name); });

// If the two 55 bytes after C3 were read, they would be refused like unknown_byte, so acceptance
// shows that the scan ends at the first return.
TEST(Rewrite, StopsAtTheFirstReturnAndIgnoresWhatFollows) {
  const std::vector<uint8_t> routine = Hex("D9 E8 C3 55 55");
  const auto* entry = reinterpret_cast<const uint8_t*>(PrepareRoutine(routine.data(), routine.size()));
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + 3), Hex("D9 E8 C3"));
}

TEST(Rewrite, AC3InsideAnInstructionDoesNotEndTheRoutine) {
  // The address C3 00 00 00 is operand bytes, not a return.
  const std::vector<uint8_t> routine = Hex("DD 05 C3 00 00 00 DD D8 C3");
  const auto* entry = reinterpret_cast<const uint8_t*>(PrepareRoutine(routine.data(), routine.size()));
  // The expected 10 bytes are one more than the input's 9 and still end in C3, so the scan went
  // past the operand's C3.
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + 10), Hex("DD 04 25 C3 00 00 00 DD D8 C3"));
}

// message is searched for with strstr, so only this part of the wording is pinned down.
struct RefusalCase {
  const char* name;
  const char* routine;  // given with its exact length
  const char* message;  // a part of the refusal's text
};

// No C3 is appended here, so truncated inputs report their exact length, e.g. cut_instruction's 6
// bytes.
const RefusalCase kRefusals[] = {
    {"unknown_byte", "D9 E8 55 C3", "byte 55 at offset 2"},
    {"unknown_second_byte", "DD 06 00 00 00 00 C3", "byte DD at offset 0"},
    {"indexed_call_wrong_sib", "FF 14 84 38 51 40 00 C3", "FF 14 84 at offset 0"},
    {"indexed_jmp_wrong_sib", "FF 24 25 38 51 40 00 C3", "FF 24 25 at offset 0"},
    {"fstp_esp_wrong_sib", "DD 1C 25 38 51 40 00 C3", "DD 1C 25 at offset 0"},
    {"address_at_2_gib", "DD 05 00 00 00 80 C3", "address 80000000 at offset 0"},
    {"push_beyond_2_gib", "FF 35 00 00 00 F0 C3", "address F0000000"},
    {"indexed_table_beyond_2_gib", "FF 14 85 00 00 00 90 C3", "address 90000000"},
    {"no_return", "D9 E8 DD D8", "no return (C3) within its 4 bytes"},
    {"cut_instruction", "D9 E8 DD 05 00 00", "no return (C3) within its 6 bytes"},
    {"cut_mov", "B8 01 00", "no return (C3) within its 3 bytes"},
    {"one_lone_byte", "D9", "byte D9 at offset 0"},
    {"empty", "", "no return (C3) within its 0 bytes"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// A routine that is accepted fails the case; an Exception of any wording is checked for the
// expected part.
TEST_P(Refusal, ThrowsWithAClearMessage) {
  const std::vector<uint8_t> routine = Hex(GetParam().routine);
  try {
    PrepareRoutine(routine.data(), routine.size());
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    EXPECT_NE(std::strstr(e.Message(), GetParam().message), nullptr) << e.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, Refusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// good's bytes come out unchanged, so the entry holding them afterwards shows that the refusal of
// bad wrote nothing over the prepared code.
TEST(Rewrite, ARefusedRoutineLeavesThePreparedOneInPlace) {
  const std::vector<uint8_t> good = Hex("D9 E8 DD D8 C3");
  const auto* entry = reinterpret_cast<const uint8_t*>(PrepareRoutine(good.data(), good.size()));
  const std::vector<uint8_t> bad = Hex("D9 E8 55 C3");
  EXPECT_THROW(PrepareRoutine(bad.data(), bad.size()), Exception);
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + good.size()), good);
}

// Mappings takes one snapshot, and both checks run against it.
TEST(HostCode, NoPageIsWritableAndExecutableAtOnce) {
  const std::vector<uint8_t> routine = Hex("D9 E8 DD D8 C3");
  const void* entry = reinterpret_cast<const void*>(PrepareRoutine(routine.data(), routine.size()));
  const std::vector<Mapping> mappings = Mappings();
  ExpectNoPageWritableAndExecutable(mappings);
  const Mapping* run = MappingOf(mappings, entry);
  ASSERT_NE(run, nullptr);
  // Only the first three flags are compared, leaving out whether the mapping is private or shared.
  EXPECT_EQ(run->permissions.substr(0, 3), "r-x");
}

// The code runs from a view it was never written through, and the next
// routine prepared at the same depth replaces it there at once.
TEST(HostCode, APreparedRoutineRunsFromTheExecutableView) {
  const std::vector<uint8_t> first = Hex("D9 E8 DD D8 C3");
  const std::vector<uint8_t> second = Hex("D9 E8 D9 E8 DE C1 DD D8 C3");
  const auto* a = reinterpret_cast<const uint8_t*>(PrepareRoutine(first.data(), first.size()));
  const auto* b = reinterpret_cast<const uint8_t*>(PrepareRoutine(second.data(), second.size()));
  // Both preparations return the same entry, and it now holds second's bytes, so the executable
  // view shows the new code at once.
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + second.size()), second);
  const uintptr_t area = reinterpret_cast<uintptr_t>(HostCodeArea());
  EXPECT_GE(reinterpret_cast<uintptr_t>(b), area);
  EXPECT_LT(reinterpret_cast<uintptr_t>(b), area + HostCodeAreaSize());
  EXPECT_TRUE(HostCodeDoublyMapped()) << "this kernel refused two views of one memfd object";
  // Running the code shows that the view it was read from is also executable.
  RunPreparedRoutine(reinterpret_cast<HostRoutine>(const_cast<uint8_t*>(b)));
}

}  // namespace
