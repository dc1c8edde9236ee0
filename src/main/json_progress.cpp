/*
 * Turns the course of an update into JSON lines for a program to read: status, progress and, at
 * the end, one result. Progress reports pass through phase_, and those that come too soon after
 * the last line are held back, with pending_ marking that the newest amounts are still unwritten.
 * The public methods take mu_, so lines from different threads do not mix; notices go to stderr,
 * apart from the JSON.
 */
#include "main/json_progress.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "updater/reason.h"

namespace vxo::launcher {
namespace {

using json = nlohmann::ordered_json;  // "event" first, as written

// Invalid UTF-8 in a text becomes U+FFFD instead of failing the line.
std::string line(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"; }

// An unknown value becomes JSON null, so a reader can tell it from 0; a known one is rounded to a
// whole number, 2.5 to 3.
json optionalNumber(std::optional<double> v) {
  if (!v) return nullptr;
  return std::llround(*v);
}

}  // namespace

JsonProgress::JsonProgress(std::function<void(const std::string&)> write, std::function<Clock::time_point()> now)
    : write_(write ? std::move(write) : WriteStdout),
      now_(now ? std::move(now) : &Clock::now) {}

// Only a direct repeat is dropped: A, A, B, A writes three lines.
void JsonProgress::Status(const std::string& text) {
  std::lock_guard lock(mu_);
  if (lastStatus_ == text) return;
  lastStatus_ = text;
  write_(line({{"event", "status"}, {"text", text}}));
}

void JsonProgress::Report(const updater::Amounts& a) {
  std::lock_guard lock(mu_);
  Clock::time_point now = now_();
  // This must come before Add, which replaces the amounts that emitLocked reads; afterwards the
  // old phase's held-back numbers would be gone.
  if (phase_.Started() && phase_.Current().phase != a.phase && pending_) emitLocked(now);  // the last of the old phase
  switch (phase_.Add(a, now)) {
    case PhaseProgress::Taken::Stale: return;
    case PhaseProgress::Taken::NewPhase: emitLocked(now); return;  // the first
    case PhaseProgress::Taken::Update: break;
  }
  pending_ = true;
  // After a line at 0 ms, reports at 40 and 90 ms are held and one at 100 ms is written. A
  // completed phase does not wait. lastEmit_ has a value here because a phase's first report was
  // already written above.
  if (phase_.Complete() || now - *lastEmit_ >= std::chrono::milliseconds(100)) emitLocked(now);
}

// The caller must hold mu_.
void JsonProgress::emitLocked(Clock::time_point now) {
  const updater::Amounts& a = phase_.Current();
  write_(line({{"event", "progress"},
               {"phase", PhaseName(a.phase)},
               {"files", a.files},
               {"totalFiles", a.totalFiles},
               {"bytes", a.bytes},
               {"totalBytes", a.totalBytes},
               {"rate", optionalNumber(phase_.Rate(now))},
               {"secondsLeft", optionalNumber(phase_.SecondsLeft(now))}}));
  pending_ = false;
  lastEmit_ = now;
}

void JsonProgress::Notice(const std::string& text) {
  std::lock_guard lock(mu_);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

// The order matters to a reader: held-back progress first, then the final message unless it was
// the last status, and the result as the last line.
bool JsonProgress::Finish(const updater::RunResult& r) {
  std::lock_guard lock(mu_);
  if (pending_) emitLocked(now_());
  if (lastStatus_ != r.Message) {
    lastStatus_ = r.Message;
    write_(line({{"event", "status"}, {"text", r.Message}}));
  }
  write_(line({{"event", "result"},
               {"ok", !r.Err},
               {"version", r.Version},
               {"versionChanged", r.VersionChanged},
               {"checked", r.Checked},
               {"downloaded", r.Downloaded},
               {"deleted", r.Deleted},
               {"bytesDownloaded", r.BytesDownloaded},
               {"reason", updater::Text(r.Reason)},
               {"hint", updater::Hint(r.Reason)},
               {"message", r.Message},
               {"error", r.Err ? r.Err->Message() : std::string()},
               {"seconds", std::chrono::duration<double>(r.Duration).count()}}));
  return false;
}

}  // namespace vxo::launcher
