// The windowed launcher on Windows run as a real program: vxostrel-launcher.exe under
// Wine on an X server of its own with a compositing manager (the test's command,
// run-on-x-server, starts both), a published client on an in-process loopback HTTPS
// server, and the window's controls clicked and its keys typed through the system's own
// input (SetCursorPos, SendInput), as a player's would reach it. Each run is followed
// through its log; the screen is read back from the screen's device context, which
// under Wine is the X server's root window as the compositing manager painted it.
//
// The driver is a Windows program rather than X tools from the Linux side: the test,
// the launcher and the window's input queue share one Wine server, so a click is a
// message the launcher's window receives, with no X round trip to wait for, and every
// test program has its own display and Wine prefix, so that tests run side by side.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/run.h"
#include "support/screen.h"
#include "ui/gfx/png.h"
#include "windowed/win_launcher.h"

namespace vxo {
namespace {

using namespace std::chrono_literals;
using testing::ReadFile;
using testing::WriteFile;

// Lines of the launcher's log the tests follow.
const std::string kDecided = "decided what to verify ";
const std::string kFinished = "update finished version=7 ";
const std::string kRunAgain = "running the update again in the new language";
const std::string kClosed = "the user closed the launcher";

// The controls' centres (windowed/controls.h) and the progress bar's middle row.
using e2e::Point;
using namespace e2e::controls;
constexpr int kBarY = 520 + 10;  // the progress bar's middle row, from x 24 to 576

const std::string kSlowFile = "Data/big.pak";

// The launcher's window (the first one of its class), or null.
HWND launcherWindow() { return ::FindWindowW(L"VXOstrelLauncherWindow", nullptr); }

// What the screen shows over `area`.
struct Shot {
  RECT area{};
  ui::gfx::RGBA img;
  ui::gfx::Color At(int x, int y) const { return img.At(x, y); }  // window coordinates
};

Shot screenshot(RECT area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  Shot shot{area, ui::gfx::RGBA::New(ui::gfx::Rect::XYWH(0, 0, w, h))};
  const std::vector<uint8_t> bgra = testing::ScreenPixels(area.left, area.top, w, h);
  const uint8_t* p = bgra.data();
  for (int y = 0; y < h && !bgra.empty(); ++y) {
    for (int x = 0; x < w; ++x, p += 4) shot.img.Set(x, y, {p[2], p[1], p[0], 255});
  }
  return shot;
}

bool similar(ui::gfx::Color a, ui::gfx::Color b, int tolerance = 24) {
  return std::abs(int(a.R) - int(b.R)) <= tolerance && std::abs(int(a.G) - int(b.G)) <= tolerance &&
         std::abs(int(a.B) - int(b.B)) <= tolerance;
}

// The launcher against an in-process HTTPS server that can hold a download back.
struct WindowedLauncher : e2e::WinLauncherTest {
  int slowRequests = 0;

  WindowedLauncher() {
    published = {{"System/VX.exe", "the game"},
                 {"Data/a.pak", std::string(3000, 'a')},
                 {"Data/Maps/b.map", std::string(5000, 'b')},
                 {"empty.dat", ""}};
  }

  // One larger file whose download sends three quarters of its bytes and then waits
  // (`holdMs`, else until Release): the bar shows the run part way.
  void PublishWithSlowFile(int holdMs = 0) {
    published[kSlowFile] = std::string(200000, 's');
    Publish();
    server.Serve("/pub/7/files/" + kSlowFile, {.body = published[kSlowFile],
                                               .contentType = "application/octet-stream",
                                               .stallAfterHeadersMs = holdMs,
                                               .stallAfterBytes = 150000});
  }
  void Release() {
    server.Serve("/pub/7/files/" + kSlowFile,
                 {.body = published[kSlowFile], .contentType = "application/octet-stream"});
  }
  [[nodiscard]] ::testing::AssertionResult WaitForSlowDownload() {
    const std::string path = "/pub/7/files/" + kSlowFile;
    auto asked = [&] { return server.Hits(path) > slowRequests; };
    if (e2e::PollUntil([&] { return asked() || !Running(); }) && asked()) {
      slowRequests = server.Hits(path);
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the slow download never began\nlog:\n" << Log() << Output();
  }

  std::vector<std::string> Argv() const {
    std::vector<std::string> argv = CommonArgs();
    argv.insert(argv.begin(), {LAUNCHER, "--NoSelfUpdate"});
    return argv;
  }

  // Types a key until the log shows that the launcher acted on it.
  [[nodiscard]] ::testing::AssertionResult TypeKey(WORD vk, const std::string& logged) {
    const int before = testing::Count(Log(), logged);
    for (int attempt = 0; attempt < 10; ++attempt) {
      Key(vk);
      if (e2e::PollUntil([&] { return testing::Count(Log(), logged) > before || !Running(); }, 1s)) break;
    }
    if (testing::Count(Log(), logged) > before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "key " << vk << " never logged \"" << logged << "\"\nlog:\n"
                                         << Log() << Output();
  }

  // The window once it has stopped changing, the pointer resting over the background.
  Shot SteadyShot() {
    Settle();
    RECT r{};
    ::GetWindowRect(launcherWindow(), &r);
    return screenshot(r);
  }
  // VXO_SCREENS_DIR=<folder> keeps `shot` there as `name`.
  static void Keep(const Shot& shot, const std::string& name) {
    const char* folder = std::getenv("VXO_SCREENS_DIR");
    if (!folder) return;
    auto png = ui::gfx::EncodePNG(shot.img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(platform::WriteFile(std::string(folder) + "/" + name, *png));
  }

  // The close control ends the run with 0.
  void Close() {
    ASSERT_TRUE(Press(kExit, kClosed));
    EXPECT_EQ(WaitForExit(), 0) << Output();
  }

  // The client folder holds nothing but published files with their published bytes
  // (besides the log); with `complete`, every one of them; without, also interrupted
  // downloads kept to be continued, each the start of its file.
  void ExpectClient(bool complete) const {
    testing::Files tree = testing::ReadTree(client);
    std::erase_if(tree, [](const auto& kv) { return kv.first.starts_with("System/updater.log"); });
    static const std::regex kKeptPart(R"((.+)\.[0-9a-f]{32}\.part)");
    for (const auto& [path, content] : tree) {
      auto it = published.find(path);
      std::smatch part;
      if (it == published.end() && !complete && std::regex_match(path, part, kKeptPart) &&
          published.contains(part[1].str())) {
        EXPECT_TRUE(published.at(part[1].str()).starts_with(content)) << path << " is not the start of its file";
      } else if (it == published.end()) {
        ADD_FAILURE() << "not published: " << path;
      } else {
        EXPECT_TRUE(content == it->second) << path << " differs from the published file";
      }
    }
    if (complete) {
      for (const auto& [path, content] : published) EXPECT_TRUE(tree.contains(path)) << "missing: " << path;
    }
  }
  void ExpectCancelled(size_t nth = 0) const {
    const std::string log = Log();
    EXPECT_NE(e2e::LineOf(log, kFinished, nth).find(" reason=cancelled "), std::string::npos) << log;
    ExpectClient(false);
  }
};

// The first start decides on a full check and installs with the bar moving through the
// run; the next start is incremental and looks at nothing; Full check mends a file
// damaged behind the launcher's back.
TEST_F(WindowedLauncher, InstallsWithLiveProgressThenFullCheckRepairs) {
  PublishWithSlowFile(2000);
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  // Held at three quarters of the large file: the bar is filled at its start and not at
  // its end; the finished run fills it to the end.
  const Shot updating = SteadyShot();
  ASSERT_TRUE(WaitForLog(kFinished));
  const Shot finished = SteadyShot();
  std::string log = Log();
  EXPECT_NE(e2e::LineOf(log, kDecided).find("fullCheck=true run=true allowCancel=true "
                                         "reason=\"no client directory is recorded\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("interface ready language=en theme=VXOstrel "), std::string::npos) << log;
  EXPECT_NE(e2e::LineOf(log, kFinished).find("fullCheck=true checked=5 downloaded=5 deleted=0 "), std::string::npos) << log;
  EXPECT_TRUE(e2e::LineOf(log, kFinished).ends_with(" reason= error=")) << log;
  const ui::gfx::Color filled = finished.At(560, kBarY);
  EXPECT_TRUE(similar(updating.At(60, kBarY), filled)) << "the bar's start is not filled while the run is under way";
  EXPECT_FALSE(similar(updating.At(560, kBarY), filled)) << "the bar is full before the run ended";
  Keep(updating, "windows-updating.png");
  Keep(finished, "windows-ready.png");
  ExpectClient(true);
  Close();

  WriteFile(client + "/Data/Maps/b.map", "damaged");
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  log = Log();
  EXPECT_NE(e2e::LineOf(log, kDecided).find("fullCheck=false run=true allowCancel=true "
                                         "reason=\"checking for updates on startup\""),
            std::string::npos)
      << log;
  EXPECT_NE(e2e::LineOf(log, kFinished).find("fullCheck=false checked=0 downloaded=0 deleted=0 "), std::string::npos) << log;
  EXPECT_EQ(ReadFile(client + "/Data/Maps/b.map"), "damaged");

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  log = Log();
  EXPECT_NE(e2e::LineOf(log, kFinished, 1).find("fullCheck=true checked=5 downloaded=1 deleted=0 "), std::string::npos)
      << log;
  ExpectClient(true);

  // START opens the sign-in panel (the client is known to be good); Escape closes the
  // panel, and Escape once more the launcher.
  ASSERT_TRUE(Press(kStart, "the user pressed start"));
  Keep(SteadyShot(), "windows-signin.png");
  ASSERT_TRUE(TypeKey(VK_ESCAPE, kClosed));
  EXPECT_EQ(WaitForExit(), 0) << Output();
}

// Cancel stops a download in flight and keeps the window open; Escape in the middle of
// the next one ends the run with 0. Neither leaves a half-written file, and the next
// start (no full check having ended) checks in full and completes the client.
TEST_F(WindowedLauncher, CancelAndEscapeMidDownloadLeaveNothingHalfWritten) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  ASSERT_TRUE(Press(kCancel, "the user cancelled the update"));
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectCancelled();
  EXPECT_FALSE(std::filesystem::exists(testing::U8Path(client + "/" + kSlowFile)));
  EXPECT_TRUE(Running()) << "cancelling keeps the window open";

  ASSERT_TRUE(Press(kFullCheck, "the user asked for a full check"));
  ASSERT_TRUE(WaitForSlowDownload());
  Key(VK_ESCAPE);
  EXPECT_EQ(WaitForExit(), 0) << Log() << Output();
  EXPECT_NE(Log().find(kClosed), std::string::npos) << Log();
  EXPECT_EQ(testing::Count(Log(), kFinished), 2) << Log();
  ExpectCancelled(1);

  Release();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  const std::string log = Log();
  EXPECT_NE(e2e::LineOf(log, kDecided).find("fullCheck=true run=true allowCancel=true "
                                         "reason=\"it has been too long since the last full check\""),
            std::string::npos)
      << log;
  EXPECT_TRUE(e2e::LineOf(log, kFinished).ends_with(" reason= error=")) << log;
  ExpectClient(true);
  Close();
}

// The Russian flag in the middle of a download rebuilds the window in Russian and runs
// the same update again; the next start remembers the language.
TEST_F(WindowedLauncher, LanguageSwitchMidDownloadRunsTheUpdateAgainAndIsRemembered) {
  PublishWithSlowFile();
  Start();
  ASSERT_TRUE(WaitForSlowDownload());
  Release();  // for the update run again; the download under way stays held
  ASSERT_TRUE(Press(kRussian, "the user switched language from=en to=ru"));
  ASSERT_TRUE(WaitForLog(kFinished));
  ExpectCancelled();
  ASSERT_TRUE(WaitForLog(kRunAgain + " language=ru fullCheck=true"));
  ASSERT_TRUE(WaitForLog(kFinished, 2));
  EXPECT_TRUE(e2e::LineOf(Log(), kFinished, 1).ends_with(" reason= error=")) << Log();
  ExpectClient(true);
  Close();

  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  EXPECT_NE(Log().find("interface ready language=ru "), std::string::npos) << Log();
  Close();
}

// A second launcher for the same client folder restores the first one's window and
// ends with 0, without a run of its own.
TEST_F(WindowedLauncher, ASecondLauncherActivatesTheFirstAndExits) {
  Publish();
  Start();
  ASSERT_TRUE(WaitForLog(kFinished));
  HWND first = launcherWindow();
  ASSERT_NE(first, nullptr);
  ::ShowWindow(first, SW_MINIMIZE);
  ASSERT_TRUE(e2e::PollUntil([&] { return ::IsIconic(first) != 0; }, 10s));

  const char* display = std::getenv("DISPLAY");
  auto second = testing::Run(Argv(), {{"DISPLAY", display ? display : ""}});
  EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_TRUE(e2e::PollUntil([&] { return ::IsIconic(first) == 0; }, 10s)) << "the first window stayed minimised";
  EXPECT_TRUE(Running());
  EXPECT_EQ(testing::Count(Log(), "launcher starting"), 1) << Log();
  Close();
}

}  // namespace
}  // namespace vxo
