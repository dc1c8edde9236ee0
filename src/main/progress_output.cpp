/*
 * Chooses the progress output by the setting first, then by whether stdout is a terminal.
 */
#include "main/progress_output.h"

#include <cstdio>

#include "main/console_reporter.h"
#include "main/json_progress.h"
#include "main/progress_line.h"
#include "main/terminal.h"

namespace vxo::launcher {

void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The match is exact: "JSON" or an empty setting gets the output for people.
bool JsonProgressWanted(std::string_view setting) { return setting == "json"; }

std::unique_ptr<ProgressOutput> NewProgressOutput(std::string_view setting) {
  // Tested before the terminal, so "json" gives JSON lines even on one.
  if (JsonProgressWanted(setting)) return std::make_unique<JsonProgress>();
  if (!IsTerminal(kStdout)) return std::make_unique<ConsoleReporter>();
  ProgressLine::Options o;
  o.guardLog = SameTerminal(kStdout, kStderr);
  return std::make_unique<ProgressLine>(std::move(o));
}

}  // namespace vxo::launcher
