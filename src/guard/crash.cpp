// The version kept for the fatal-failure handler, and the texts it writes.
#include <algorithm>
#include <mutex>

#include "guard/crash_state.h"
#include "guard/crash_text.h"

namespace vxo::guard::crash {
namespace {

std::mutex versionMu;
char version[128] = "unknown";

// "2026-09-25"
void addDate(Buf& b, const Civil& c) {
  b.num(c.year, 4);
  b.add("-");
  b.num(c.month, 2);
  b.add("-");
  b.num(c.day, 2);
}

// "13:13:31"
void addTime(Buf& b, const Civil& c) {
  b.num(c.hour, 2);
  b.add(":");
  b.num(c.minute, 2);
  b.add(":");
  b.num(c.second, 2);
}

}  // namespace

void SetVersion(std::string_view v) {
  std::lock_guard lock(versionMu);
  // At most 127 bytes are kept, leaving room for the terminator; a longer version is cut.
  size_t n = std::min(v.size(), sizeof version - 1);
  std::memcpy(version, v.data(), n);
  version[n] = '\0';
}

std::string Version() {
  std::lock_guard lock(versionMu);
  return version;
}

// Read without versionMu: a fatal-failure handler may interrupt the very thread that holds the
// lock, and would then wait forever.
const char* VersionText() { return version; }

void Buf::add(const char* s, size_t n) {
  // len never passes sizeof data - 1, so the subtraction cannot wrap; the byte held back is for
  // the terminator.
  n = std::min(n, sizeof data - 1 - len);
  std::memcpy(data + len, s, n);
  len += n;
  data[len] = '\0';
}

// Digits are collected lowest first, then added in reverse. The width counts digits without the
// sign: -7 at width 2 gives "-07".
void Buf::num(long v, int width) {
  char tmp[24];
  int i = 0;
  bool neg = v < 0;
  // Negated as unsigned, because the lowest long has no positive counterpart.
  unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    tmp[i++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0 || i < width);
  if (neg) add("-");
  while (i > 0) add(&tmp[--i], 1);
}

void Buf::hex(uintptr_t v) {
  static const char digits[] = "0123456789abcdef";
  char tmp[2 + 16];
  int i = 0;
  do {
    tmp[i++] = digits[v & 15];
    v >>= 4;
  } while (v > 0);
  add("0x");
  while (i > 0) add(&tmp[--i], 1);
}

void Buf::value(const char* s) {
  // A backslash alone does not bring quotes, so a\b stays as it is; inside quotes it is doubled.
  if (!std::strpbrk(s, " \t\"")) return add(s);
  add("\"");
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\') add("\\");
    add(s, 1);
  }
  add("\"");
}

Civil ToCivil(long t) {
  long days = t / 86400, secs = t % 86400;
  // Division truncates toward zero, so times before 1970 need a borrowed day: -1 becomes day -1,
  // second 86399, which is 23:59:59.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  days += 719468;  // days from 0000-03-01 to 1970-01-01
  // An era is 400 years, always 146097 days; the adjustment rounds negative days down rather than
  // toward zero.
  long era = (days >= 0 ? days : days - 146096) / 146097;
  long doe = days - era * 146097;
  // Years here begin on 1 March, which puts the leap day last. For t = 0, doe is 135080, giving
  // yoe 369 and doy 306.
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0: doy 306 gives mp 10, hence d 1 and m 1.
  long mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1;
  long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year: 369 + 4 * 400 + 1 = 1970.
  return {yoe + era * 400 + (m <= 2), m, d, secs / 3600, secs % 3600 / 60, secs % 60};
}

void AddFilePath(Buf& b, const char* dir, const Civil& c) {
  b.add(dir);
  b.add("/crash-");
  addDate(b, c);
  b.add("-");
  b.num(c.hour, 2);
  b.num(c.minute, 2);
  b.num(c.second, 2);
  b.add(".txt");
}

void AddFileText(Buf& b, const Civil& c, long offset, const char* task, const char* panic, const Buf& stack) {
  b.add("VXOstrel launcher ");
  b.add(VersionText());
  b.add("\n");
  addDate(b, c);
  b.add("T");
  addTime(b, c);
  if (offset == 0) {
    b.add("Z");
  } else {
    // The sign is written separately, so hours and minutes come from the magnitude: -19800 gives
    // "-05:30".
    long off = offset < 0 ? -offset : offset;
    b.add(offset < 0 ? "-" : "+");
    b.num(off / 3600, 2);
    b.add(":");
    b.num(off % 3600 / 60, 2);
  }
  b.add("\n\nin: ");
  b.add(task);
  b.add("\npanic: ");
  b.add(panic);
  b.add("\n\n");
  // Added last, so when space runs out the stack is cut before the text ahead of it.
  b.add(stack.data, stack.len);
}

void AddLogLine(Buf& b, const Civil& c, long millis, const char* body) {
  b.add("[");
  addTime(b, c);
  b.add(".");
  b.num(millis, 3);
  b.add("] ERROR: ");
  b.add(body);
  b.add("\n");
}

void AddPanicRecord(Buf& b, const char* task, const char* panic, int tasks) {
  b.add("PANIC - an internal error was recovered; please send this log to support in=");
  b.value(task);
  b.add(" panic=");
  b.value(panic);
  b.add(" tasks=");
  b.num(tasks);
}

void AddFrame(Buf& b, const char* function, const char* file, int line) {
  b.add("  ");
  b.add(function ? function : "??");
  b.add("\n      ");
  b.add(file ? file : "??");
  b.add(":");
  b.num(line);
  b.add("\n");
}

void AddModuleFrame(Buf& b, const char* function, const char* module, uintptr_t offset) {
  b.add("  ");
  b.add(function ? function : "??");
  b.add("\n      ");
  b.add(module);
  b.add("+");
  b.hex(offset);
  b.add("\n");
}

void AddUnknownFrame(Buf& b, uintptr_t pc) {
  b.add("  ??\n      pc=");
  b.hex(pc);
  b.add("\n");
}

}  // namespace vxo::guard::crash
