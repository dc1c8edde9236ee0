// Internal to the guard: the crash file's name and text and the log records of a fatal
// failure, built in fixed buffers with no allocation and no system call, so that the
// system's fatal-failure handler can use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vxo::guard::crash {

// A text built in a fixed buffer; overflow is cut off.
struct Buf {
  char data[32768];
  size_t len = 0;
  void add(const char* s, size_t n);
  void add(const char* s) { add(s, std::strlen(s)); }
  void num(long v, int width = 0);
  void hex(uintptr_t v);
  // A log value: in double quotes with escapes when it holds a space, tab or quote.
  void value(const char* s);
};

// Local civil time from Unix seconds shifted by the local offset (no locale or
// time-zone calls).
struct Civil {
  long year, month, day, hour, minute, second;
};
Civil ToCivil(long localSeconds);

// "<dir>/crash-2026-09-25-131331.txt"
void AddFilePath(Buf& b, const char* dir, const Civil& c);

// The crash file: version, time with the offset (seconds east of UTC), task, failure
// and stack.
void AddFileText(Buf& b, const Civil& c, long offset, const char* task, const char* panic, const Buf& stack);

// One log line "[13:13:31.042] ERROR: <body>\n".
void AddLogLine(Buf& b, const Civil& c, long millis, const char* body);

// The first record's body: the task, the failure and the number of live tasks.
void AddPanicRecord(Buf& b, const char* task, const char* panic, int tasks);

// A frame of the stack text: "  name\n      file:line\n" (unknown parts "??"), or the
// address alone when nothing is known of it.
void AddFrame(Buf& b, const char* function, const char* file, int line);
void AddUnknownFrame(Buf& b, uintptr_t pc);
// A frame named by its module and the offset in it: "  name\n      module+0x1a2b\n"
// (unknown name "??"), where no source lines can be read at the time of the failure.
void AddModuleFrame(Buf& b, const char* function, const char* module, uintptr_t offset);

}  // namespace vxo::guard::crash
