// Preparing and starting the game: the executable in the client's system folder, the
// chosen language's localisation file put in place, the session values on the command
// line, and a short watch for a game that ends at once. Also the one-time run of the
// runtime installer shipped in the system folder.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "game/errors.h"
#include "game/login.h"

namespace vxo::game {

struct LaunchArgs {
  std::string Account, Password, IP;

  // "account=…", "password=…", then "ip=…" only when there is an IP.
  std::vector<std::string> CommandLine() const;
  // Both the account and the password are known.
  bool Complete() const { return !Account.empty() && !Password.empty(); }
  // "account=<%d chars> password=<%d chars> ip=%s", for the log.
  std::string Redacted() const;
};
LaunchArgs ArgsFromLogin(const LoginResult& login);

// A started game.
class Launch {
 public:
  struct Settled {
    int ExitCode = 0;
    bool Exited = false;
  };
  int PID = 0;
  bool Elevated = false;  // started with administrator rights after the game asked for them (Windows only)

  // Waits at most `limit` for the game to end: its exit code and true, or 0 and false
  // when it is still running. Never fails.
  Settled Settle(std::chrono::milliseconds limit) const;

 private:
  friend Result<Launch> startProcess(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& dir);
  friend Result<Launch> startElevated(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& dir);
  struct Waiter;
  std::shared_ptr<Waiter> waiter_;  // shared with the task that reaps the process
};

class PreparedGame {
 public:
  std::string exePath;  // the game executable
  std::string dir;      // the client's system folder, also the game's working folder

  // Starts the game with the session values (on Linux a Windows program runs through
  // wine); when Windows answers that the game needs administrator rights, it is started
  // again through the elevation prompt.
  [[nodiscard]] Result<Launch> Start(const LaunchArgs& args) const;
  // Starts the game without any arguments (no sign-in configured).
  [[nodiscard]] Result<Launch> StartWithoutToken() const;
};

// Checks that the executable exists and, for multi-language clients, copies the
// language's localisation file to "Localization.ini".
[[nodiscard]] Result<PreparedGame> Prepare(const std::string& systemDir, const std::string& exeName, bool multiLang,
                                           const std::string& lang);

// Starts "vcredist_x86.exe /Q" from the system folder, without waiting, unless it ran
// before or is not there; whether it was started.
[[nodiscard]] Result<bool> InstallVcredistOnce(const std::string& systemDir, bool installed);

}  // namespace vxo::game
