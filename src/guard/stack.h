// Stacks of the launcher's tasks, as text naming functions and source lines: the
// current task's, the stack where the exception in flight was thrown, and a dump of
// every registered task (each task started with Spawn, and the interface thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo::guard {

// Raw return addresses, innermost first.
using Frames = std::vector<uintptr_t>;

// The current task's frames, without this function's own.
Frames CaptureFrames();

// The frames where the most recent exception of this task was thrown (empty when none).
Frames ThrownFrames();

// One line per frame: "  name\n      file:line".
std::string Symbolize(const Frames& frames);

// Registers the calling thread under `name` for dumps and crash files while alive.
class ThreadRegistration {
 public:
  explicit ThreadRegistration(std::string name);
  ~ThreadRegistration();
  ThreadRegistration(const ThreadRegistration&) = delete;
  ThreadRegistration& operator=(const ThreadRegistration&) = delete;
};

// The name the calling thread registered under, or "main" when it did not.
std::string CurrentTaskName();
// The same without allocating (for a signal handler).
const char* CurrentTaskNameText();

// Registered threads alive now (at least 1: the caller counts).
int LiveTasks();

// Every registered task's stack, each headed "task <name>:".
std::string DumpAllStacks();

}  // namespace vxo::guard
