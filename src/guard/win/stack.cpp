// The frames of tasks on Windows: a walk over the modules' unwind data for the
// addresses, the executable's COFF symbols for the names (with the module and offset,
// which the kept executable turns into source lines), another task's frames taken while
// it is suspended, and a wrapper around __cxa_throw (the linker's --wrap) for the stack
// where an exception was thrown.
#include "guard/stack.h"

#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "base/fmt.h"
#include "guard/task_slots.h"
#include "guard/win/module_symbols.h"
#include "guard/win/unwind.h"
#include "platform/native_path.h"

namespace vxo::guard {
namespace {

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// The module holding `address` and the offset in it ("ntdll.dll+0x1a2b"), or empty text.
std::string moduleAndOffset(uintptr_t address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module)) {
    return {};
  }
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring_view text(path, n);
  const size_t slash = text.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) text.remove_prefix(slash + 1);
  return platform::NativeText(std::wstring(text)) + Sprintf("+0x%x", address - reinterpret_cast<uintptr_t>(module));
}

// The frames above the caller of the function that calls this (`skip` more frames left
// out): all return addresses.
[[gnu::noinline]] int captureHere(uintptr_t* out, int max, int skip) {
  CONTEXT ctx;
  ::RtlCaptureContext(&ctx);
  uintptr_t raw[kMaxFrames + 4];
  const int n = win::WalkStack(ctx, raw, kMaxFrames + 4);
  int count = 0;
  for (int i = 1 + skip; i < n && count < max; ++i) out[count++] = raw[i];  // frame 0: this function
  return count;
}

thread_local uintptr_t thrown[kMaxFrames];
thread_local int thrownCount = 0;

}  // namespace

Frames CaptureFrames() {
  uintptr_t raw[kMaxFrames];
  const int n = captureHere(raw, kMaxFrames, 1);  // and CaptureFrames itself
  return Frames(raw, raw + n);
}

Frames ThrownFrames() { return Frames(thrown, thrown + thrownCount); }

// Records where each exception is thrown, so that a failure caught far away can still
// name the function that threw. Runs on every throw: only raw addresses are taken here.
[[gnu::noinline]] void recordThrow() {
  thrownCount = captureHere(thrown, kMaxFrames, 2);  // recordThrow and the wrapper
}

std::string Symbolize(const Frames& frames) {
  const win::ModuleSymbols& main = win::ModuleSymbols::Main();
  std::string out;
  for (uintptr_t pc : frames) {
    // A return address points after the call; look up the call itself.
    const uintptr_t at = pc - 1;
    if (main.Contains(at)) {
      const char* name = main.FunctionAt(main.Offset(at));
      out += Sprintf("  %s\n      %s+0x%x\n", name ? demangle(name) : std::string("??"), main.FileName(), main.Offset(at));
    } else if (std::string module = moduleAndOffset(at); !module.empty()) {
      out += "  ??\n      " + module + "\n";
    } else {
      out += Sprintf("  ??\n      pc=0x%x\n", pc);
    }
  }
  return out;
}

namespace os {

uintptr_t CurrentThread() { return ::GetCurrentThreadId(); }

// The task is stopped while its registers and stack are read, then let go; it records
// nothing itself, so the answer is complete once this returns.
bool AskForFrames(TaskSlot& slot) {
  HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE,
                               static_cast<DWORD>(slot.thread));
  if (!thread) return false;
  bool answered = false;
  if (::SuspendThread(thread) != static_cast<DWORD>(-1)) {
    CONTEXT ctx{};
    ctx.ContextFlags = CONTEXT_FULL;
    if (::GetThreadContext(thread, &ctx)) {
      slot.count.store(win::WalkStack(ctx, slot.frames, kMaxFrames), std::memory_order_release);
      answered = true;
    }
    ::ResumeThread(thread);
  }
  ::CloseHandle(thread);
  return answered;
}

Frames AnsweredFrames(const TaskSlot& slot, int n) {
  // Frame 0 is the interrupted instruction itself, not a return address: Symbolize
  // looks up the byte before each address, so it is given one past it.
  Frames frames;
  for (int i = 0; i < n; ++i) frames.push_back(slot.frames[i] + (i == 0 ? 1 : 0));
  return frames;
}

}  // namespace os
}  // namespace vxo::guard

// Every throw of the program passes here first (the link option --wrap=__cxa_throw of
// the guard's library sends the calls of __cxa_throw to __wrap___cxa_throw); the
// addresses recorded make the crash report name the throwing function.
extern "C" [[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*));
extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  vxo::guard::recordThrow();
  __real___cxa_throw(object, type, destroy);
}
