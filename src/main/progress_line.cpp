#include "main/progress_line.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "logging/logger.h"
#include "main/display_width.h"
#include "main/phase_progress.h"
#include "main/progress_text.h"
#include "main/terminal.h"

namespace vxo::launcher {

struct ProgressLine::State {
  Options o;
  std::mutex mu;
  PhaseProgress phase;
  std::string status;
  std::string drawn;          // the line's text as last drawn
  size_t drawnWidth = 0;
  bool shown = false;         // `drawn` is on the screen
  int held = 0;               // Clear calls not yet matched by Redraw
  bool cleared = false;       // Clear blanked the line: Redraw puts it back
  bool finishing = false;     // Finish came while held: the last Redraw draws the end
  bool finished = false;
  bool drewAny = false;       // anything was written
  std::optional<Clock::time_point> lastDraw;

  // Draws the current state; `force` skips the ten-a-second limit. Called locked.
  void draw(bool force) {
    if (finished || held > 0) return;
    Clock::time_point now = o.now();
    if (!force && lastDraw && now - *lastDraw < std::chrono::milliseconds(100)) return;
    ProgressView v;
    v.status = status;
    if (phase.Started()) {
      const updater::Amounts& a = phase.Current();
      v.fraction = phase.Fraction();
      v.bytes = a.totalBytes > 0;
      v.done = a.bytes;
      v.total = a.totalBytes;
      if (v.bytes) {
        v.rate = phase.Rate(now);
        v.secondsLeft = phase.SecondsLeft(now);
      }
    }
    size_t columns = o.columns();
    std::string line = FormatProgressLine(v, columns);
    if (shown && line == drawn) return;
    size_t width = DisplayWidth(line);
    std::string out = "\r" + line;
    // Blank what is left of a longer line, within the terminal (a resize may have narrowed it).
    size_t old = shown ? std::min(drawnWidth, columns > 1 ? columns - 1 : 0) : 0;
    if (old > width) out.append(old - width, ' ');
    o.write(out);
    drawn = std::move(line);
    drawnWidth = width;
    shown = true;
    drewAny = true;
    lastDraw = now;
  }

  // "\r", the line's width of blanks, "\r", when the line is on the screen.
  void blankLocked() {
    if (!shown) return;
    // Built in place: GCC's -Wrestrict misreads the concatenation at -O3.
    std::string blank(drawnWidth + 2, ' ');
    blank.front() = blank.back() = '\r';
    o.write(blank);
    shown = false;
  }

  // Whether there is anything to draw.
  bool hasContent() const { return phase.Started() || !status.empty(); }

  // The last state, then the end of the line.
  void endLocked() {
    if (hasContent()) draw(true);
    finished = true;
    if (shown) o.write("\n");
  }

  void clear() {
    std::lock_guard lock(mu);
    ++held;
    if (finished || !shown) return;
    blankLocked();
    cleared = true;
  }

  void notice(const std::string& line) {
    std::lock_guard lock(mu);
    if (!finished) blankLocked();
    o.write(line + "\n");
    drewAny = true;
    if (finished || !hasContent()) return;
    if (held > 0) {  // a record is being written: its Redraw puts the line back
      cleared = true;
    } else {
      draw(true);
    }
  }

  void redraw() {
    std::lock_guard lock(mu);
    if (held > 0) --held;
    if (held > 0 || finished) return;
    if (finishing) {
      endLocked();
    } else if (cleared) {
      draw(true);
    }
    cleared = false;
  }
};

ProgressLine::ProgressLine(Options options) : state_(std::make_shared<State>()) {
  if (!options.write) options.write = WriteStdout;
  if (!options.now) options.now = &Clock::now;
  if (!options.columns) options.columns = [] { return TerminalColumns(kStdout); };
  state_->o = std::move(options);
  if (state_->o.guardLog) {
    // The guard holds the state, not the line: a record being written while the line
    // goes away still finds it.
    logging::SetConsoleGuard([s = state_] { s->clear(); }, [s = state_] { s->redraw(); });
    guarding_ = true;
  }
}

ProgressLine::~ProgressLine() {
  if (guarding_) logging::SetConsoleGuard({}, {});
}

void ProgressLine::Status(const std::string& text) {
  std::lock_guard lock(state_->mu);
  if (text == state_->status) return;
  state_->status = text;
  state_->draw(false);
}

void ProgressLine::Report(const updater::Amounts& a) {
  std::lock_guard lock(state_->mu);
  if (state_->phase.Add(a, state_->o.now()) == PhaseProgress::Taken::Stale) return;
  state_->draw(false);
}

bool ProgressLine::Finish(const updater::RunResult&) {
  bool drew = false;
  {
    std::lock_guard lock(state_->mu);
    state_->finishing = true;
    if (state_->held == 0) state_->endLocked();
    drew = state_->drewAny;
  }
  if (guarding_) logging::SetConsoleGuard({}, {});  // outside the line's lock
  guarding_ = false;
  return drew;
}

void ProgressLine::Notice(const std::string& line) { state_->notice(line); }

void ProgressLine::Clear() { state_->clear(); }
void ProgressLine::Redraw() { state_->redraw(); }

}  // namespace vxo::launcher
