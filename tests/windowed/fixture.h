// What the end-to-end tests of the windowed launcher share: a background process they can
// wait on, a private X server with a compositing manager, the launcher started on it with
// a private home, and the player's hands (clicks, keys) and eyes (the launcher's log,
// screenshots). The server that publishes the client is each test file's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/x_server.h"
#include "windowed/controls.h"

namespace vxo::e2e {

using namespace std::chrono_literals;

inline const std::string kDemoKey = FIXTURES "/demo-signing.key";
inline const std::string kWindowClass = "VXOstrelLauncherWindow";
// Generous bounds for a sanitized build on a busy machine; the waits end as soon as the
// launcher gets there.
constexpr auto kLimit = 40s;

// Whether the launcher under test trusts the demo publishing key of the fixtures.
bool BuildUsesTheDemoKey();

// Polls `done` until it holds or `limit` passes.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit);

// The line of `text` holding `what` (the `nth` one, from 0), or "".
std::string LineWith(const std::string& text, const std::string& what, size_t nth = 0);

// A program running in the background, its output in files of `outDir`; killed and
// reaped if the test leaves it running.
class Process {
 public:
  // `overrides` replace variables of this process's environment; an empty value removes one.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
          const std::string& outDir);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool running();
  void signal(int sig) const;
  // The exit code once it has ended by itself, -1 when a signal ended it, nullopt when
  // it still runs at `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit = kLimit);
  std::string stdoutText() const;
  // What it printed, for failure messages.
  std::string output() const;

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The launcher's window on a private X server. Tests set `manifestURL` and `caFile` (the
// certificate the launcher trusts) before Start.
class WindowedLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Publishes `published` as version 7 of the entry "live" into `site`, whose files are
  // served at `baseURL` (no trailing slash), and lists it in site/manifest.json.
  void PublishTo(const std::string& site, const std::string& baseURL);
  // Runs a tool to completion; it must succeed.
  void RunTool(const std::vector<std::string>& argv);

  // Starts the launcher on the client folder with the common options and `extra` ones.
  void Start(const std::vector<std::string>& extra = {});

  std::string LogPath() const { return client + "/System/updater.log"; }
  // The current run's log records.
  std::string Log() const;
  // Waits until the current run has logged `what` `times` times; the launcher must keep
  // running meanwhile.
  [[nodiscard]] ::testing::AssertionResult WaitForLog(const std::string& what, int times = 1);
  // Clicks a control of the window until the log shows that the launcher acted on it
  // (a click before the control is enabled does nothing; the window may still be
  // coming up).
  [[nodiscard]] ::testing::AssertionResult Press(Point at, const std::string& logged);
  // One click, for controls whose effect the log does not tell.
  [[nodiscard]] ::testing::AssertionResult Click(Point at);
  // What the window shows once it has stopped changing, with the pointer over `rest`
  // (by default over the background: no hover highlight, no tooltip).
  testing::XServer::Shot SteadyShot(Point rest = {400, 300});
  // SIGTERM closes the window as its close control does.
  void Terminate();
  // The client folder holds nothing but published files with their published bytes
  // (besides the launcher's log); with `complete`, every one of them. Without, it may
  // also hold interrupted downloads kept to be continued ("<path>.<32 hex digits>.part"),
  // each with the start of its file.
  void ExpectClient(bool complete) const;

  testing::TempDir dir;
  std::unique_ptr<testing::XServer> x;
  std::string client = dir / "client";
  std::string manifestURL;
  std::string caFile;
  // The launcher program Start runs, and whether it may update itself (without,
  // Start passes "--NoSelfUpdate").
  std::string program = LAUNCHER;
  bool selfUpdate = false;
  std::map<std::string, std::string> environment;  // more variables for the launcher
  testing::Files published = {{"System/VX.exe", "the game"},
                              {"Data/a.pak", std::string(3000, 'a')},
                              {"Data/Maps/b.map", std::string(5000, 'b')},
                              {"empty.dat", ""}};
  std::unique_ptr<Process> launcher;
  size_t logStart = 0;  // where the current run's records begin in the log
  int runs = 0;
};

}  // namespace vxo::e2e
