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
  // Called once, after Engine::Run: ends the progress line, or prints the result event.
  virtual void Finish(const updater::RunResult& r) = 0;
};

// Writes `text` to stdout at once (flushed): what every output writes with unless a
// test gives it another writer.
void WriteStdout(const std::string& text);

// Whether a "Progress" setting asks for JSON lines.
bool JsonProgressWanted(std::string_view setting);

// The output for stdout: JSON lines when `setting` asks for them, else the progress
// line when stdout is a terminal (cleared around log records when stderr is the same
// terminal), else plain status lines.
std::unique_ptr<ProgressOutput> NewProgressOutput(std::string_view setting);

}  // namespace vxo::launcher
