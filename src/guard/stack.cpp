#include "guard/stack.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "base/fmt.h"

namespace vxo::guard {
namespace {

constexpr int kMaxFrames = 64;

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

// Registered threads. A dump signals each one, which records its own frames.
struct Registered {
  std::string name;
  pthread_t thread;
  uintptr_t frames[kMaxFrames];
  std::atomic<int> count{-1};  // -1 while a dump waits for this thread
};

std::mutex registryMu;
std::list<Registered> registry;  // list: entries never move while others come and go
thread_local Registered* self = nullptr;
std::atomic<int> registeredCount{0};
std::mutex dumpMu;  // one dump at a time

int dumpSignal() { return SIGRTMIN + 3; }

void onDumpSignal(int) {
  int saved = errno;
  if (Registered* r = self) {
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

ThreadRegistration::ThreadRegistration(std::string name) {
  installDumpHandler();
  std::lock_guard lock(registryMu);
  Registered& r = registry.emplace_back();
  r.name = std::move(name);
  r.thread = ::pthread_self();
  self = &r;
  registeredCount.fetch_add(1);
}

ThreadRegistration::~ThreadRegistration() {
  std::lock_guard dump(dumpMu);  // never leave while a dump may signal this thread
  std::lock_guard lock(registryMu);
  registry.remove_if([](const Registered& r) { return &r == self; });
  self = nullptr;
  registeredCount.fetch_sub(1);
}

std::string CurrentTaskName() { return CurrentTaskNameText(); }
const char* CurrentTaskNameText() { return self ? self->name.c_str() : "main"; }

int LiveTasks() {
  int n = registeredCount.load();
  return n > 0 ? n : 1;
}

std::string DumpAllStacks() {
  std::lock_guard dump(dumpMu);
  std::vector<std::pair<std::string, Frames>> stacks;
  {
    std::lock_guard lock(registryMu);
    for (Registered& r : registry) {
      if (&r == self) {
        stacks.emplace_back(r.name, CaptureFrames());
        continue;
      }
      r.count.store(-1, std::memory_order_relaxed);
      if (::pthread_kill(r.thread, dumpSignal()) != 0) continue;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (r.count.load(std::memory_order_acquire) < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      int n = r.count.load(std::memory_order_acquire);
      // Frames 0 and 1 are the signal handler and the kernel's return trampoline.
      // Frame 2 is the interrupted instruction itself, not a return address: Symbolize
      // looks up the byte before each address, so it is given one past it.
      Frames frames;
      for (int i = 2; i < n; ++i) frames.push_back(r.frames[i] + (i == 2 ? 1 : 0));
      stacks.emplace_back(r.name, std::move(frames));
    }
  }
  std::string out;
  for (const auto& [name, frames] : stacks) {
    out += "task " + name + ":\n";
    out += frames.empty() ? "  (no stack: the task did not answer)\n" : Symbolize(frames);
    out += "\n";
  }
  return out;
}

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
