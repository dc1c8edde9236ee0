// Internal to the guard: the registered tasks, kept by portable code, and what the
// operating system's side does with them (take frames, ask another task for its own).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "guard/stack.h"

namespace vxo::guard {

inline constexpr int kMaxFrames = 64;

// One registered task. Entries never move while others come and go.
struct TaskSlot {
  std::string name;
  uintptr_t thread = 0;  // the system's name for the thread
  uintptr_t frames[kMaxFrames];
  std::atomic<int> count{-1};  // -1 while a dump waits for this task
};

// The calling thread's slot, or null when it did not register; safe in a signal handler.
TaskSlot* CurrentSlot();

namespace os {

// The calling thread's name for AskForFrames; readies the answering side first.
uintptr_t CurrentThread();
// Asks the task to record its frames into its slot (it sets `count` when done).
// Returns false when it cannot be asked.
bool AskForFrames(TaskSlot& slot);
// The frames a task recorded (count of them: `n`), ready for Symbolize.
Frames AnsweredFrames(const TaskSlot& slot, int n);

}  // namespace os
}  // namespace vxo::guard
