#include "runner/run_routine.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "forms/forms.h"

namespace {

enum : size_t {
  kPageSize = 4096,         // the base page of x86-64 Linux
  kHostCodeSize = 4096,     // one whole page: nothing else shares its protection
  kLongestHostForm = 14,    // push m32 becomes sub + mov + mov
  kMessageSize = Exception::kMessageSize,
};
enum : uint32_t { kAddressReach = 0x80000000u };  // a disp32 is sign-extended in 64-bit code

enum : int { kHostCodePages = 4 };  // guarded calls nested this deep may each prepare a routine

// The x86-64 code of the routine last prepared at each depth of guarded
// calls: a routine prepared inside a user function never overwrites the one
// that called it. Each page is writable only while it is written,
// read+execute while it may run.
alignas(kPageSize) uint8_t HostCode[kHostCodePages][kHostCodeSize];

// ---------------------------------------------------------------------------
// Rewriting

enum class Form {
  kCopy,         // same bytes in both modes
  kMemory64,     // x87 op on m64 at disp32: ModRM rm=101 becomes rm=100 + SIB 0x25
  kPushMem,      // push m32 -> sub rsp,4; mov ecx,[d32]; mov [rsp],ecx
  kCallMem,      // call [d32] -> mov ecx,[d32]; call rcx
  kCallIndexed,  // call [eax*4+d32] -> mov ecx,[rax*4+d32]; call rcx
  kJmpIndexed,   // jmp [eax*4+d32] -> mov ecx,[rax*4+d32]; jmp rcx
  kAddEsp,       // add esp,ib -> add rsp,ib
  kFstpEsp,      // fstp qword [esp] -> fstp qword [rsp], same bytes
};

// How each row of the instruction table is rewritten, in row order.
constexpr Form kRowForms[] = {
    Form::kCopy,        Form::kMemory64,  // fadd
    Form::kCopy,        Form::kMemory64,  // fsub
    Form::kCopy,        Form::kMemory64,  // fsubr
    Form::kCopy,        Form::kMemory64,  // fmul
    Form::kCopy,        Form::kMemory64,  // fdiv
    Form::kCopy,        Form::kMemory64,  // fdivr
    Form::kJmpIndexed,  Form::kCallIndexed,
    Form::kMemory64,    Form::kMemory64,  // fld m64, fstp m64
    Form::kPushMem,     Form::kCallMem,
    Form::kCopy,        Form::kCopy,      // fsin, fcos
    Form::kCopy,        Form::kCopy,      // fsqrt, fabs
    Form::kCopy,        Form::kCopy,      // fchs, frndint
    Form::kAddEsp,      Form::kFstpEsp,
    Form::kCopy,        Form::kCopy,      // fsqr, fld1
    Form::kCopy,                          // fpop
};
static_assert(sizeof kRowForms / sizeof kRowForms[0] == kOpcodeRows,
              "one rewrite form for every row of the instruction table");

enum : uint8_t {
  kSibIndexedEax = 0x85,  // [eax*4+disp32]
  kSibEsp = 0x24,         // [esp]
  kSibDisp32 = 0x25,      // no base, no index: [disp32] in 64-bit code
};

// x86-64 encodings the rewritten forms are made of.
constexpr uint8_t kSubRsp4[] = {0x48, 0x83, 0xEC, 0x04};
constexpr uint8_t kMovEcxDisp32[] = {0x8B, 0x0C, kSibDisp32};      // then disp32
constexpr uint8_t kMovEcxIndexed[] = {0x8B, 0x0C, kSibIndexedEax};  // then disp32
constexpr uint8_t kMovRspEcx[] = {0x89, 0x0C, 0x24};
constexpr uint8_t kCallRcx[] = {0xFF, 0xD1};
constexpr uint8_t kJmpRcx[] = {0xFF, 0xE1};
constexpr uint8_t kRexW = 0x48;

[[noreturn]] void Refuse(const char* format, unsigned a, unsigned b = 0, unsigned c = 0,
                         unsigned d = 0) {
  char text[kMessageSize];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  throw Exception(text);
}

class HostWriter {
 public:
  explicit HostWriter(uint8_t* out) : at_(out), end_(out + kHostCodeSize) {}
  bool HasRoom() const { return end_ - at_ >= static_cast<ptrdiff_t>(kLongestHostForm); }
  void Byte(uint8_t b) { *at_++ = b; }
  template <size_t n>
  void Bytes(const uint8_t (&b)[n]) {
    std::memcpy(at_, b, n);
    at_ += n;
  }
  void Copy(const uint8_t* from, size_t n) {
    std::memcpy(at_, from, n);
    at_ += n;
  }
  size_t Size(const uint8_t* start) const { return static_cast<size_t>(at_ - start); }

 private:
  uint8_t* at_;
  uint8_t* end_;
};

uint32_t Disp32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The disp32 of the form at code[offset], checked to lie below 2 GiB.
const uint8_t* ReachableDisp32(const uint8_t* code, size_t offset, size_t dispOffset) {
  const uint8_t* disp = code + offset + dispOffset;
  if (Disp32(disp) >= kAddressReach)
    Refuse("Routine refused: address %08X at offset %u lies beyond 2 GiB", Disp32(disp),
           static_cast<unsigned>(offset));
  return disp;
}

void RefuseThirdByte(const uint8_t* code, size_t offset) {
  Refuse("Routine refused: bytes %02X %02X %02X at offset %u form no known instruction",
         code[offset], code[offset + 1], code[offset + 2], static_cast<unsigned>(offset));
}

// Writes the x86-64 form of the table row found at code[offset].
void RewriteRow(int row, const uint8_t* code, size_t offset, HostWriter& out) {
  const uint8_t* form = code + offset;
  switch (kRowForms[row]) {
    case Form::kCopy:
      out.Copy(form, OpcodeTable[row].length);
      return;
    case Form::kMemory64:
      out.Byte(form[0]);
      out.Byte(static_cast<uint8_t>((form[1] & 0xF8) | 0x04));
      out.Byte(kSibDisp32);
      out.Copy(ReachableDisp32(code, offset, 2), 4);
      return;
    case Form::kPushMem:
      out.Bytes(kSubRsp4);
      out.Bytes(kMovEcxDisp32);
      out.Copy(ReachableDisp32(code, offset, 2), 4);
      out.Bytes(kMovRspEcx);
      return;
    case Form::kCallMem:
      out.Bytes(kMovEcxDisp32);
      out.Copy(ReachableDisp32(code, offset, 2), 4);
      out.Bytes(kCallRcx);
      return;
    case Form::kCallIndexed:
    case Form::kJmpIndexed:
      if (form[2] != kSibIndexedEax) RefuseThirdByte(code, offset);
      out.Bytes(kMovEcxIndexed);
      out.Copy(ReachableDisp32(code, offset, 3), 4);
      if (kRowForms[row] == Form::kCallIndexed)
        out.Bytes(kCallRcx);
      else
        out.Bytes(kJmpRcx);
      return;
    case Form::kAddEsp:
      out.Byte(kRexW);
      out.Copy(form, 3);
      return;
    case Form::kFstpEsp:
      if (form[2] != kSibEsp) RefuseThirdByte(code, offset);
      out.Copy(form, 3);
      return;
  }
}

[[noreturn]] void RefuseUnterminated(size_t length) {
  Refuse("Routine refused: no return (C3) within its %u bytes", static_cast<unsigned>(length));
}

// Rewrites code[0, length) up to and including its first C3 into out;
// returns the bytes written.
size_t Rewrite(const uint8_t* code, size_t length, uint8_t* outStart) {
  HostWriter out(outStart);
  size_t offset = 0;
  for (;;) {
    if (offset >= length) RefuseUnterminated(length);
    if (!out.HasRoom())
      Refuse("Routine refused: its x86-64 form exceeds the %u bytes of the host's code area",
             static_cast<unsigned>(kHostCodeSize));
    const uint8_t first = code[offset];
    if (first == kOpRet) {
      out.Byte(kOpRet);
      return out.Size(outStart);
    }
    if (first == kOpNop) {
      out.Byte(kOpNop);
      offset += 1;
      continue;
    }
    if (first == kOpMovEaxImm) {
      if (length - offset < kMovEaxImmLength) RefuseUnterminated(length);
      out.Copy(code + offset, kMovEaxImmLength);
      offset += kMovEaxImmLength;
      continue;
    }
    const int row = length - offset >= 2 ? FindOpcodeRow(code + offset) : -1;
    if (row < 0)
      Refuse("Routine refused: byte %02X at offset %u starts no known instruction form", first,
             static_cast<unsigned>(offset));
    const size_t rowLength = static_cast<size_t>(OpcodeTable[row].length);
    if (length - offset < rowLength) RefuseUnterminated(length);
    RewriteRow(row, code, offset, out);
    offset += rowLength;
  }
}

void ProtectHostCode(uint8_t* page, int protection) {
  if (mprotect(page, kHostCodeSize, protection) != 0)
    throw Exception("Cannot change the protection of the host's code area");
}

// ---------------------------------------------------------------------------
// The guard

struct Fault {
  int signal;
  int code;                 // si_code
  uintptr_t instruction;    // where the fault arose
  uintptr_t address;        // si_addr
  unsigned long errorCode;  // the page fault's error code (SIGSEGV)
};

// One guarded call under way. Calls nest (a user function may run a routine
// of its own), so the frames form a chain from the innermost outward: a fault
// goes back to the innermost one, which unlinks itself first.
struct GuardFrame {
  sigjmp_buf back;
  GuardFrame* outer;
  int depth;    // guarded calls under way, this one included
  Fault fault;  // what the handler saw
};

// The only state of the guard: the innermost guarded call, or null.
GuardFrame* volatile innermost = nullptr;

int GuardDepth() { return innermost == nullptr ? 0 : innermost->depth; }

void OnFault(int signal, siginfo_t* info, void* context) {
  GuardFrame* frame = innermost;
  if (frame == nullptr) {
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  const mcontext_t& machine = static_cast<ucontext_t*>(context)->uc_mcontext;
  frame->fault.signal = signal;
  frame->fault.code = info->si_code;
  frame->fault.address = reinterpret_cast<uintptr_t>(info->si_addr);
  frame->fault.instruction = static_cast<uintptr_t>(machine.gregs[REG_RIP]);
  frame->fault.errorCode = static_cast<unsigned long>(machine.gregs[REG_ERR]);
  innermost = frame->outer;
  siglongjmp(frame->back, 1);
}

bool InstallFaultHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  constexpr int kGuardedSignals[] = {SIGFPE, SIGSEGV, SIGILL};
  for (int signal : kGuardedSignals) sigaction(signal, &action, nullptr);
  return true;
}

struct FpuFaultText {
  int code;
  const char* text;
};
constexpr FpuFaultText kFpuFaultTexts[] = {
    {FPE_FLTDIV, "Floating point division by zero"},
    {FPE_FLTOVF, "Floating point overflow"},
    {FPE_FLTINV, "Invalid floating point operation"},
};
constexpr const char* kOtherFpuFaultText = "Invalid floating point operation";

enum : unsigned long { kPageFaultWrite = 0x2, kPageFaultFetch = 0x10 };

const char* AccessKind(const Fault& fault) {
  if (fault.signal == SIGILL || (fault.errorCode & kPageFaultFetch)) return "Execution";
  if (fault.errorCode & kPageFaultWrite) return "Write";
  return "Read";
}

[[noreturn]] void ThrowFault(const Fault& fault) {
  if (fault.signal == SIGFPE) {
    for (const FpuFaultText& row : kFpuFaultTexts)
      if (row.code == fault.code) throw Exception(row.text);
    throw Exception(kOtherFpuFaultText);
  }
  char text[kMessageSize];
  std::snprintf(text, sizeof text, "Access violation at address %08lX. %s of address %08lX",
                static_cast<unsigned long>(fault.instruction), AccessKind(fault),
                static_cast<unsigned long>(fault.address));
  throw Exception(text);
}

void ResetFpu() {
  asm volatile("fninit" ::: "memory");
  LoadProcessControlWord();
}

// The whole x87 state (environment and the eight registers), kept while a
// nested guarded call runs: the routine that called the user function still
// has its values on the stack.
struct FpuState {
  uint8_t bytes[108];
};

void SaveFpu(FpuState& state) { asm volatile("fnsave %0" : "=m"(state) : : "memory"); }
void RestoreFpu(const FpuState& state) { asm volatile("frstor %0" : : "m"(state) : "memory"); }

void CallHostRoutine(void* entry) { (*static_cast<HostRoutine*>(entry))(); }

}  // namespace

HostRoutine PrepareRoutine(const uint8_t* code, size_t length) {
  const int depth = GuardDepth();
  if (depth >= kHostCodePages)
    Refuse("Routine refused: routines run inside one another more than %u deep",
           static_cast<unsigned>(kHostCodePages));
  uint8_t staged[kHostCodeSize];
  const size_t size = Rewrite(code, length, staged);
  uint8_t* page = HostCode[depth];
  ProtectHostCode(page, PROT_READ | PROT_WRITE);
  std::memcpy(page, staged, size);
  ProtectHostCode(page, PROT_READ | PROT_EXEC);
  return reinterpret_cast<HostRoutine>(reinterpret_cast<void*>(page));
}

void GuardedCall(void (*body)(void* context), void* context) {
  static const bool installed = InstallFaultHandlers();
  (void)installed;
  GuardFrame frame;
  frame.outer = innermost;
  frame.depth = GuardDepth() + 1;
  // A nested call starts from an empty x87 stack and gives the outer
  // routine its registers back when it ends, whether or not it faulted.
  FpuState outerFpu;
  const bool nested = frame.outer != nullptr;
  if (nested) SaveFpu(outerFpu);  // fnsave also empties the stack
  if (sigsetjmp(frame.back, 1) != 0) {  // the handler has unlinked the frame
    ExprRunEnded();
    if (nested) RestoreFpu(outerFpu);
    else ResetFpu();
    ThrowFault(frame.fault);
  }
  LoadProcessControlWord();
  ExprRunStarted();
  innermost = &frame;
  try {
    body(context);
    // A fault of the body's last x87 instruction is raised by the next one.
    asm volatile("fwait" ::: "memory");
  } catch (...) {
    innermost = frame.outer;
    ExprRunEnded();
    if (nested) RestoreFpu(outerFpu);
    throw;
  }
  innermost = frame.outer;
  ExprRunEnded();
  if (nested) RestoreFpu(outerFpu);
}

void RunPreparedRoutine(HostRoutine routine) { GuardedCall(CallHostRoutine, &routine); }

void RunRoutine(const uint8_t* code, size_t length) {
  RunPreparedRoutine(PrepareRoutine(code, length));
}

void LoadProcessControlWord() {
  const uint16_t word = kProcessControlWord;
  asm volatile("fldcw %0" : : "m"(word) : "memory");
}

const void* HostCodeArea() { return HostCode; }
size_t HostCodeAreaSize() { return sizeof HostCode; }
