// The registered tasks and the dump of their stacks; the frames themselves come from
// the system's side (linux/stack.cpp).
#include "guard/stack.h"

#include <chrono>
#include <list>
#include <mutex>
#include <thread>

#include "guard/task_slots.h"

namespace vxo::guard {
namespace {

std::mutex registryMu;
std::list<TaskSlot> registry;  // list: entries never move while others come and go
thread_local TaskSlot* self = nullptr;
std::atomic<int> registeredCount{0};
std::mutex dumpMu;  // one dump at a time

}  // namespace

TaskSlot* CurrentSlot() { return self; }

ThreadRegistration::ThreadRegistration(std::string name) {
  const uintptr_t thread = os::CurrentThread();
  std::lock_guard lock(registryMu);
  TaskSlot& r = registry.emplace_back();
  r.name = std::move(name);
  r.thread = thread;
  self = &r;
  registeredCount.fetch_add(1);
}

ThreadRegistration::~ThreadRegistration() {
  std::lock_guard dump(dumpMu);  // never leave while a dump may signal this thread
  std::lock_guard lock(registryMu);
  registry.remove_if([](const TaskSlot& r) { return &r == self; });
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
    for (TaskSlot& r : registry) {
      if (&r == self) {
        stacks.emplace_back(r.name, CaptureFrames());
        continue;
      }
      r.count.store(-1, std::memory_order_relaxed);
      if (!os::AskForFrames(r)) continue;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (r.count.load(std::memory_order_acquire) < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      stacks.emplace_back(r.name, os::AnsweredFrames(r, r.count.load(std::memory_order_acquire)));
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
