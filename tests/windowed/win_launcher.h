// What end-to-end tests of the windowed launcher on Windows share: vxostrel-launcher.exe
// started under Wine on the X server of the test's command (run-on-x-server), a client
// published by vxostrel-publish on an in-process loopback HTTPS server, the player's
// hands through the system's own input (SetCursorPos, SendInput) and the launcher's log
// to follow each run. Only for the Windows build.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/https_server.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "windowed/controls.h"

namespace vxo::e2e {

using namespace std::chrono_literals;

// Generous under Wine on a busy machine; the waits end as soon as the launcher gets there.
constexpr auto kWinLimit = 60s;

// Polls `done` until it holds or `limit` passes.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWinLimit);

// The line of `text` holding `what` (the `nth` one, from 0), or "".
std::string LineOf(const std::string& text, const std::string& what, size_t nth = 0);

class WinLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Publishes `published` as version 7 of the entry "live" under /pub/ of the server.
  void Publish();

  // Starts the launcher on the client folder with the common options and `extra` ones,
  // and waits for its window.
  void Start(const std::vector<std::string>& extra = {});
  bool Running();
  // The exit code once it ended by itself, nullopt when it still runs at the limit.
  std::optional<int> WaitForExit();
  // Asks the window to close, as the system does for Alt+F4; the run ends with 0.
  void CloseWindow();

  std::string LogPath() const { return client + "/System/updater.log"; }
  // The current run's records.
  std::string Log() const;
  std::string Output() const;
  // Waits until the current run logged `what` `times` times, the launcher still running.
  [[nodiscard]] ::testing::AssertionResult WaitForLog(const std::string& what, int times = 1);

  // The player's hands: a click at a point of the window, a key by its virtual-key code
  // (with Ctrl held when asked), text typed as characters.
  void Click(Point at);
  void Key(uint16_t vk, bool ctrl = false);
  void Type(const std::string& utf8);
  // Clicks until the log shows the launcher acted on it (a control may still be off).
  [[nodiscard]] ::testing::AssertionResult Press(Point at, const std::string& logged);
  // Waits until the window has stopped changing, the pointer resting over the background.
  void Settle();

  testing::TempDir dir;
  testing::TestCA ca;
  testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::string client = dir / "client";
  std::string manifestURL;
  testing::Files published;
  pid_t launcher = -1;
  std::optional<testing::Ended> ended;
  size_t logStart = 0;
  int runs = 0;

  // The options every run gets: the theme, the client folder, the game's manifest.
  std::vector<std::string> CommonArgs() const;
  // Starts `argv` (the program first) as the current run and returns at once: a run that
  // hands over to another process may end before it shows a window.
  void Launch(const std::vector<std::string>& argv);
};

}  // namespace vxo::e2e
