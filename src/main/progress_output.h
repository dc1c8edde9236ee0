// What the console update mode shows while the engine runs, chosen by "--Progress":
// "json" prints one JSON object a line for programs; anything else shows the progress
// for people (a progress line on a terminal, plain status lines otherwise).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "updater/updater.h"

namespace vxo::launcher {

class ProgressOutput : public updater::Reporter {
 public:
  // Whether stdout is for people: the console mode prints its header and summary
  // lines only then (JSON lines must stay alone on stdout).
  virtual bool Human() const = 0;
  // A line of its own for people, between the status lines (a fetch that is tried
  // again): on stdout beside the progress, or on stderr when stdout carries JSON.
  virtual void Notice(const std::string& line) = 0;
  // Called once, after the run (`r.Message` is the message the caller prints): ends
  // the progress line, or prints the result event. Returns whether it left lines for
  // people on stdout, which the summary is then set apart from.
  virtual bool Finish(const updater::RunResult& r) = 0;
};

// Writes `text` to stdout at once (flushed): what every output writes with unless a
// test gives it another writer.
void WriteStdout(const std::string& text);

// Whether a "Progress" setting asks for JSON lines.
bool JsonProgressWanted(std::string_view setting);

// The output for stdout: JSON lines when `setting` asks for them, else the progress
// line when stdout is a terminal (cleared around log records when stderr is the same
// terminal), else status lines, one a line. The outputs for people leave the run's
// final message (Reporter::FinalStatus) to the caller's summary.
std::unique_ptr<ProgressOutput> NewProgressOutput(std::string_view setting);

}  // namespace vxo::launcher
