#include "runner/run_routine.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdio>
#include <cstring>

#include "compiler/vorn.h"
#include "classlib/exception.h"
#include "forms/forms.h"
#include "runner/host_code.h"

namespace {

enum : size_t {
  kLongestHostForm = 14,  // push m32 becomes sub + mov + mov
  kMessageSize = Exception::kMessageSize,
};

// ---------------------------------------------------------------------------
// Rewriting

enum : uint8_t {
  kSibDisp32 = 0x25,  // no base, no index: [disp32] in 64-bit code
  kRexW = 0x48,
};

// The forms that load their cell into ecx and then use it, as the x86-64
// bytes before the 32-bit address and after it.
struct ThroughEcx {
  Rewrite rewrite;
  uint8_t before[7];
  uint8_t beforeLength;
  uint8_t after[3];
  uint8_t afterLength;
};

// clang-format off
constexpr ThroughEcx kThroughEcx[] = {
    // sub rsp,4; mov ecx,[d32]; mov [rsp],ecx
    {Rewrite::kPushMem,     {0x48, 0x83, 0xEC, 0x04, 0x8B, 0x0C, 0x25}, 7, {0x89, 0x0C, 0x24}, 3},
    // mov ecx,[d32]; call rcx
    {Rewrite::kCallMem,     {0x8B, 0x0C, 0x25}, 3, {0xFF, 0xD1}, 2},
    // mov ecx,[rax*4+d32]; call rcx
    {Rewrite::kCallIndexed, {0x8B, 0x0C, 0x85}, 3, {0xFF, 0xD1}, 2},
    // mov ecx,[rax*4+d32]; jmp rcx
    {Rewrite::kJmpIndexed,  {0x8B, 0x0C, 0x85}, 3, {0xFF, 0xE1}, 2},
};
// clang-format on

constexpr bool LongestFormFits() {
  for (const ThroughEcx& form : kThroughEcx)
    if (size_t(form.beforeLength) + sizeof(uint32_t) + form.afterLength > kLongestHostForm) return false;
  return true;
}
static_assert(LongestFormFits(), "kLongestHostForm holds every rewritten form");

const ThroughEcx* FindThroughEcx(Rewrite rewrite) {
  for (const ThroughEcx& form : kThroughEcx)
    if (form.rewrite == rewrite) return &form;
  return nullptr;
}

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
  void Address(uint32_t address) {
    std::memcpy(at_, &address, sizeof address);
    at_ += sizeof address;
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

// The form's address operand, checked to lie below 2 GiB.
uint32_t ReachableAddress(const DecodedForm& form, size_t offset) {
  if (form.operand >= kExprAddressReach)
    Refuse("Routine refused: address %08X at offset %u lies beyond 2 GiB", form.operand,
           static_cast<unsigned>(offset));
  return form.operand;
}

void RefuseThirdByte(const uint8_t* code, size_t offset) {
  Refuse("Routine refused: bytes %02X %02X %02X at offset %u form no known instruction",
         code[offset], code[offset + 1], code[offset + 2], static_cast<unsigned>(offset));
}

// Writes the x86-64 form of the form decoded at code[offset].
void RewriteForm(const DecodedForm& decoded, const uint8_t* code, size_t offset, HostWriter& out) {
  const uint8_t* form = code + offset;
  const OpcodeRow& row = decoded.Row();
  if (row.sib != 0 && form[2] != row.sib) RefuseThirdByte(code, offset);
  switch (row.rewrite) {
    case Rewrite::kCopy:
      out.Copy(form, row.length);
      return;
    case Rewrite::kMemory64:
      out.Byte(form[0]);
      out.Byte(static_cast<uint8_t>((form[1] & 0xF8) | 0x04));
      out.Byte(kSibDisp32);
      out.Address(ReachableAddress(decoded, offset));
      return;
    case Rewrite::kAddEsp:
      out.Byte(kRexW);
      out.Copy(form, row.length);
      return;
    case Rewrite::kPushMem:
    case Rewrite::kCallMem:
    case Rewrite::kCallIndexed:
    case Rewrite::kJmpIndexed: {
      const ThroughEcx& through = *FindThroughEcx(row.rewrite);
      out.Copy(through.before, through.beforeLength);
      out.Address(ReachableAddress(decoded, offset));
      out.Copy(through.after, through.afterLength);
      return;
    }
  }
}

[[noreturn]] void RefuseUnterminated(size_t length) {
  Refuse("Routine refused: no return (C3) within its %u bytes", static_cast<unsigned>(length));
}

// Rewrites code[0, length) up to and including its first C3 into out;
// returns the bytes written.
size_t RewriteRoutine(const uint8_t* code, size_t length, uint8_t* outStart) {
  HostWriter out(outStart);
  for (size_t offset = 0;;) {
    if (offset >= length) RefuseUnterminated(length);
    if (!out.HasRoom())
      Refuse("Routine refused: its x86-64 form exceeds the %u bytes of the host's code area",
             static_cast<unsigned>(kHostCodeSize));
    const DecodedForm form = DecodeForm(code + offset, length - offset);
    if (form.row < 0)
      Refuse("Routine refused: byte %02X at offset %u starts no known instruction form",
             code[offset], static_cast<unsigned>(offset));
    if (!form.complete) RefuseUnterminated(length);
    RewriteForm(form, code, offset, out);
    if (form.row == kOpRet) return out.Size(outStart);
    offset += form.Length();
  }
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
  // SA_NODEFER: the signal is not blocked while the handler runs, so the jump
  // out of it leaves the signal mask as it was, and a guarded call need not
  // save and restore the mask (a system call each) to be ready for the next
  // fault.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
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
  // Each depth of guarded calls has a page of its own: a routine prepared
  // inside a user function never overwrites the one that called it.
  const size_t depth = static_cast<size_t>(GuardDepth());
  if (depth >= kHostCodePages)
    Refuse("Routine refused: routines run inside one another more than %u deep",
           static_cast<unsigned>(kHostCodePages));
  // Written aside first: a routine refused halfway leaves the page as it was.
  uint8_t staged[kHostCodeSize];
  const size_t size = RewriteRoutine(code, length, staged);
  return reinterpret_cast<HostRoutine>(const_cast<void*>(InstallHostCode(depth, staged, size)));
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
  if (sigsetjmp(frame.back, 0) != 0) {  // the handler has unlinked the frame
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

