// The frames of tasks on Linux: backtrace(3) for the addresses, gcc's libbacktrace for
// names and lines, a real-time signal to make another task record its own, and a hook
// on __cxa_throw for the stack where an exception was thrown.
#include "guard/stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/fmt.h"
#include "guard/task_slots.h"

namespace vxo::guard {
namespace {

backtrace_state* symbolState() {
  static backtrace_state* state = backtrace_create_state(nullptr, /*threaded=*/1, nullptr, nullptr);
  return state;
}

std::string demangle(const char* name) {
  if (!name) return "??";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

struct FrameText {
  std::string* out;
  bool found = false;
};

int dumpSignal() { return SIGRTMIN + 3; }

void onDumpSignal(int) {
  int saved = errno;
  if (TaskSlot* r = CurrentSlot()) {
    void* raw[kMaxFrames];
    int n = ::backtrace(raw, kMaxFrames);
    for (int i = 0; i < n; ++i) r->frames[i] = reinterpret_cast<uintptr_t>(raw[i]);
    r->count.store(n, std::memory_order_release);
  }
  errno = saved;
}

void installDumpHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* prime[1];
    ::backtrace(prime, 1);  // loads the unwinder now, not inside a signal handler
    struct sigaction sa {};
    sa.sa_handler = onDumpSignal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(dumpSignal(), &sa, nullptr);
  });
}

}  // namespace

Frames CaptureFrames() {
  void* raw[kMaxFrames];
  int n = ::backtrace(raw, kMaxFrames);
  Frames frames;
  for (int i = 1; i < n; ++i) frames.push_back(reinterpret_cast<uintptr_t>(raw[i]));
  return frames;
}

namespace {
thread_local uintptr_t thrown[kMaxFrames];
thread_local int thrownCount = 0;
}  // namespace

Frames ThrownFrames() { return Frames(thrown, thrown + thrownCount); }

// Records where each exception is thrown, so that a failure caught far away can still
// name the function that threw. Runs on every throw: only raw addresses are taken here.
[[gnu::noinline]] void recordThrow() {
  void* raw[kMaxFrames];
  int n = ::backtrace(raw, kMaxFrames);
  thrownCount = 0;
  for (int i = 2; i < n; ++i) thrown[thrownCount++] = reinterpret_cast<uintptr_t>(raw[i]);
}

std::string Symbolize(const Frames& frames) {
  std::string out;
  backtrace_state* state = symbolState();
  for (uintptr_t pc : frames) {
    FrameText text{&out};
    if (state) {
      // A return address points after the call; look up the call itself.
      backtrace_pcinfo(
          state, pc - 1,
          [](void* data, uintptr_t, const char* file, int line, const char* function) -> int {
            auto* t = static_cast<FrameText*>(data);
            if (!function && !file) return 0;
            t->found = true;
            *t->out += "  " + demangle(function) + "\n      " + (file ? file : "??") + ":" + std::to_string(line) + "\n";
            return 0;
          },
          [](void*, const char*, int) {}, &text);
      if (!text.found) {
        backtrace_syminfo(
            state, pc - 1,
            [](void* data, uintptr_t pc, const char* sym, uintptr_t, uintptr_t) {
              auto* t = static_cast<FrameText*>(data);
              if (!sym) return;
              t->found = true;
              *t->out += "  " + demangle(sym) + "\n      " + Sprintf("pc=0x%x", pc + 1) + "\n";
            },
            [](void*, const char*, int) {}, &text);
      }
    }
    if (!text.found) out += Sprintf("  ??\n      pc=0x%x\n", pc);
  }
  return out;
}

namespace os {

uintptr_t CurrentThread() {
  installDumpHandler();
  return static_cast<uintptr_t>(::pthread_self());
}

bool AskForFrames(TaskSlot& slot) { return ::pthread_kill(static_cast<pthread_t>(slot.thread), dumpSignal()) == 0; }

Frames AnsweredFrames(const TaskSlot& slot, int n) {
  // Frames 0 and 1 are the signal handler and the kernel's return trampoline.
  // Frame 2 is the interrupted instruction itself, not a return address: Symbolize
  // looks up the byte before each address, so it is given one past it.
  Frames frames;
  for (int i = 2; i < n; ++i) frames.push_back(slot.frames[i] + (i == 2 ? 1 : 0));
  return frames;
}

}  // namespace os

}  // namespace vxo::guard

// Exceptions pass through here on their way out; the addresses recorded make the crash
// report name the throwing function.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));
  static CxaThrow next = reinterpret_cast<CxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  vxo::guard::recordThrow();
  next(object, type, destroy);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
