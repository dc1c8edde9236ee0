#include "logging/logger.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "base/filepath.h"
#include "logging/rotating.h"
#include "platform/dirs.h"
#include "platform/files.h"
#include "platform/local_time.h"

namespace vxo::logging {

struct Logger::Core {
  std::mutex mu;  // the handler lock: one whole line at a time; taken before the writer's
  std::unique_ptr<RotatingWriter> writer;
  bool console = false;
  Level consoleFrom = Level::Debug;  // the least level copied to stderr
  std::string path;
};

namespace {

struct ConsoleGuard {
  std::function<void()> before, after;
};
std::mutex guardMu;  // only for swapping the guard: never held while one runs
std::shared_ptr<const ConsoleGuard> consoleGuard;

// Returns a shared reference, so the guard stays alive for a whole console write even if
// SetConsoleGuard replaces it meanwhile, and `before` and `after` come from the same pair.
std::shared_ptr<const ConsoleGuard> currentGuard() {
  std::lock_guard lock(guardMu);
  return consoleGuard;
}

// One Core serves all default-constructed loggers; with neither writer nor console, Write returns
// early on it.
std::shared_ptr<Logger::Core> discardCore() {
  static const auto core = std::make_shared<Logger::Core>();
  return core;
}

void appendTime(std::string& line) {
  const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  int64_t seconds = millis / 1000, part = millis % 1000;
  if (part < 0) part += 1000, seconds -= 1;
  const CivilTime local = platform::LocalTime(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03d] ", local.hour, local.minute, local.second,
                static_cast<int>(part));
  line += buf;
}

// Renders key/value pairs; a key that is not a text becomes "!BADKEY".
void appendAttrs(std::string& out, std::string_view group, std::span<const FmtArg> kv) {
  // Steps over whole pairs; a last key without a value is left out.
  for (size_t i = 0; i + 1 < kv.size(); i += 2) {
    std::string key = kv[i].kind() == FmtArg::Kind::String ? std::string(kv[i].String()) : "!BADKEY";
    std::string value = ValueText(kv[i + 1]);
    if (key.empty() && value.empty()) continue;
    out += ' ';
    // The group already ends in a dot, so group "net." and key "url" give " net.url=...".
    out += group;
    out += key;
    out += '=';
    out += value;
  }
}

}  // namespace

Logger::Logger() : core_(discardCore()) {}

Logger Logger::New(const std::string& preferred, const std::string& fallback, bool console, Level consoleFrom) {
  auto core = std::make_shared<Core>();
  core->console = console;
  core->consoleFrom = consoleFrom;
  auto writer = RotatingWriter::Open(preferred);
  if (!writer && !fallback.empty()) writer = RotatingWriter::Open(fallback);
  if (writer) {
    core->writer = std::move(*writer);
    core->path = core->writer->Path();
  }
  Logger log;
  log.core_ = core;
  if (!writer && !preferred.empty()) {
    log.Warn("no log file could be opened; logging to this session only", "preferred", preferred, "fallback",
             fallback, "error", writer.error());
  }
  return log;
}

Result<void> Logger::Write(Level level, std::string_view msg, std::span<const FmtArg> kv) const {
  std::string line;
  line.reserve(96 + msg.size());
  appendTime(line);
  switch (level) {
    case Level::Debug: line += "DEBUG: "; break;
    case Level::Info: break;
    case Level::Warn: line += "WARN: "; break;
    case Level::Error: line += "ERROR: "; break;
  }
  line += msg;
  line += bound_;
  appendAttrs(line, group_, kv);
  line += '\n';

  const bool toConsole = core_->console && level >= core_->consoleFrom;
  if (!core_->writer && !toConsole) return {};
  std::lock_guard lock(core_->mu);
  Result<void> result;
  if (core_->writer) {
    if (auto w = core_->writer->Write(line); !w) result = Fail(w.error());
  }
  if (toConsole) {
    auto guard = currentGuard();
    if (guard && guard->before) guard->before();
    if (auto w = platform::WriteAll(platform::StandardError(), line); !w && result) result = w;
    if (guard && guard->after) guard->after();
  }
  return result;
}

Logger Logger::withAttrs(std::span<const FmtArg> kv) const {
  Logger out = *this;
  // Rendered with the group in force now: With("a", 1) followed by WithGroup("net") keeps "a=1"
  // unprefixed and affects only later keys.
  appendAttrs(out.bound_, group_, kv);
  return out;
}

Logger Logger::WithGroup(std::string_view name) const {
  Logger out = *this;
  // Groups nest by appending, so "a" and then "b" prefix keys with "a.b.".
  if (!name.empty()) out.group_ += std::string(name) + ".";
  return out;
}

const std::string& Logger::Path() const { return core_->path; }

Result<void> Logger::Close() const {
  std::lock_guard lock(core_->mu);
  if (!core_->writer) return {};
  return core_->writer->Close();
}

int Logger::FileDescriptor() const { return core_->writer ? static_cast<int>(core_->writer->Descriptor()) : -1; }

void SetConsoleGuard(std::function<void()> before, std::function<void()> after) {
  std::shared_ptr<const ConsoleGuard> guard;
  // One non-empty function is enough to install a guard; Write tests each of the two before
  // calling it.
  if (before || after) guard = std::make_shared<const ConsoleGuard>(ConsoleGuard{std::move(before), std::move(after)});
  std::lock_guard lock(guardMu);
  consoleGuard.swap(guard);  // `guard` now holds the old one, released after the lock
}

std::string LocalNow() {
  const CivilTime c = platform::LocalTime(std::time(nullptr));
  const long off = c.offset < 0 ? -c.offset : c.offset;
  std::string text = Sprintf("%d-%02d-%02d %02d:%02d:%02d %c%02d%02d", c.year, c.month, c.day, c.hour, c.minute,
                             c.second, c.offset < 0 ? '-' : '+', off / 3600, off % 3600 / 60);
  if (!c.zone.empty()) text += " " + c.zone;
  return text;
}

std::string FallbackPath() {
  if (auto cache = platform::UserCacheDir()) return filepath::Join({*cache, "VXOstrel", "updater.log"});
  return filepath::Join({platform::TempDir(), "VXOstrel-updater.log"});
}

std::string Elapsed(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  // Minutes are not folded into hours: 3725042 ms gives "62m 5s 42ms".
  return Sprintf("%dm %ds %dms", duration_cast<minutes>(d).count(), duration_cast<seconds>(d).count() % 60,
                 duration_cast<milliseconds>(d).count() % 1000);
}

std::string ValueText(const FmtArg& value) {
  std::string text = Excerpt(FormatValue(value), kMaxValueBytes);
  if (text.find_first_of(" \t\"") != std::string::npos) return Quote(text);
  return text;
}

}  // namespace vxo::logging
