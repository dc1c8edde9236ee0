// Runs a program for a test and collects its exit status and output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vxo::testing {

struct RunResult {
  int exitCode = -1;  // -1 when it ended by a signal
  int signal = 0;
  std::string out, err;
};

// Runs `argv` (argv[0] is the program's path) with these environment variables set
// (an empty value removes the variable) and waits for it. DISPLAY is removed unless
// `env` sets it.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

// Starts `argv` to be killed at some moment: with this process's environment, leak
// reports off (a killed process has none worth reading), its standard output and error
// in the file `output` (emptied first, so that nothing of an earlier run is read as
// this one's). Does not wait. The child's pid, or -1.
pid_t StartKillable(const std::vector<std::string>& argv, const std::string& output);

// Ends a program that StartKillable started at once, as a crash or a power cut would
// (SIGKILL; TerminateProcess on Windows), and waits until it has ended.
void KillNow(pid_t pid);

#ifdef _WIN32
// Runs `argv` as Run does, from a console program that has a console of its
// own (vxo-console-host, beside this test program), and types Ctrl+C in that console
// once `pressCtrlC`, asked a few times a second, says so. Gives up (and ends the
// program) after two minutes.
RunResult RunInConsole(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::function<bool()>& pressCtrlC);
#endif

}  // namespace vxo::testing
