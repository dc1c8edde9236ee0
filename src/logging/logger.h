// The launcher's one structured log: records with a level, a fixed lower-case message
// and key/value attributes, written as single lines
//   [14:03:07.125] WARN: could not open the link url=https://x error="no such file"
// to the rotating "updater.log" (or a per-user fallback), optionally also to stderr.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fmt.h"

namespace vxo::logging {

enum class Level { Debug, Info, Warn, Error };

class Logger {
 public:
  // A logger that drops everything (no file, empty path).
  Logger();
  static Logger Discard() { return Logger(); }

  // Opens the log on `preferred`, else on `fallback`; `console` also copies the lines of
  // `consoleFrom` and above to stderr (the file keeps every line). Never fails: without a
  // file it logs to stderr (console) or nowhere.
  static Logger New(const std::string& preferred, const std::string& fallback, bool console,
                    Level consoleFrom = Level::Debug);

  // Alternating keys (texts) and values: log.Info("file deleted", "path", p, "size", n).
  template <class... A>
  void Debug(std::string_view msg, const A&... kv) const { log(Level::Debug, msg, kv...); }
  template <class... A>
  void Info(std::string_view msg, const A&... kv) const { log(Level::Info, msg, kv...); }
  template <class... A>
  void Warn(std::string_view msg, const A&... kv) const { log(Level::Warn, msg, kv...); }
  template <class... A>
  void Error(std::string_view msg, const A&... kv) const { log(Level::Error, msg, kv...); }

  template <class... A>
  void log(Level level, std::string_view msg, const A&... kv) const {
    static_assert(sizeof...(A) % 2 == 0, "attributes come in key/value pairs");
    const FmtArg list[] = {FmtArg(kv)..., FmtArg(0)};
    (void)Write(level, msg, std::span<const FmtArg>(list, sizeof...(A)));
  }
  // Formats one record into a line and writes it in one call.
  Result<void> Write(Level level, std::string_view msg, std::span<const FmtArg> kv) const;

  // A logger on the same destination whose lines carry these attributes first.
  template <class... A>
  Logger With(const A&... kv) const {
    static_assert(sizeof...(A) % 2 == 0, "attributes come in key/value pairs");
    const FmtArg list[] = {FmtArg(kv)..., FmtArg(0)};
    return withAttrs(std::span<const FmtArg>(list, sizeof...(A)));
  }
  // A logger whose later attribute keys are prefixed with "name.".
  Logger WithGroup(std::string_view name) const;

  bool Enabled() const { return true; }
  // The file being written, or empty.
  const std::string& Path() const;
  // Closes the file, if any.
  [[nodiscard]] Result<void> Close() const;
  // The descriptor lines go to, or -1 (for writing crash records from a signal handler).
  int FileDescriptor() const;

  struct Core;

 private:
  Logger withAttrs(std::span<const FmtArg> kv) const;

  std::shared_ptr<Core> core_;
  std::string bound_;  // pre-rendered bound attributes, each with its leading space
  std::string group_;  // "" or "name."
};

// Process-wide: every logger that copies its records to stderr calls `before` right
// before writing a record there and `after` right after, under its own lock (taken
// first), so that a progress line on the same terminal can step aside. The functions
// must not log. Empty functions remove them.
void SetConsoleGuard(std::function<void()> before, std::function<void()> after);

// The local time now as "2026-09-25 15:13:31 +0200 CEST" (date, time, numeric offset and
// zone abbreviation): when a run started, for telling appended runs apart.
std::string LocalNow();

// The per-user fallback location of the log: the user's cache folder joined with
// "VXOstrel/updater.log", else the temporary folder's "VXOstrel-updater.log".
std::string FallbackPath();

// "%dm %ds %dms": whole minutes, seconds modulo 60, milliseconds modulo 1000.
std::string Elapsed(std::chrono::nanoseconds d);

// The most bytes of one attribute value's text in a line; a longer one is cut (Excerpt),
// so that no value (a server's reply quoted in an error, say) can flood the log.
inline constexpr size_t kMaxValueBytes = 4096;

// The attribute text of a value: at most kMaxValueBytes of it, quoted when it holds a
// space, a tab or a double quote.
std::string ValueText(const FmtArg& value);

}  // namespace vxo::logging
