/*
 * Drives the real launcher executable through complete runs and judges them by its log. SetUp
 * clears the saved state and readies an HTTPS server, Publish fills the folder that server hands
 * out, Start launches the program and waits for its window, and TearDown kills a run still going.
 * The input helpers look the window up afresh by its class, while Log, Output and the waits follow
 * the latest run through logStart, runs and ended, which Launch renews. A test that expects a
 * download has to call Publish before Start.
 */
#include "windowed/win_launcher.h"

#include <windows.h>

#include <filesystem>
#include <thread>

#include "base/utf8.h"
#include "manifest/sign.h"
#include "support/launcher_state.h"
#include "support/screen.h"

namespace vxo::e2e {

using testing::ReadFile;

namespace {

const std::string kDemoKey = FIXTURES "/demo-signing.key";
const std::string kShowing = "the window is showing";

HWND launcherWindow() { return ::FindWindowW(L"VXOstrelLauncherWindow", nullptr); }

// One SendInput call keeps other input from slipping in between these events. A failed assertion
// returns from here, not from the caller.
void send(std::vector<INPUT> inputs) {
  ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

INPUT keyInput(uint16_t vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once and once more after the last
// sleep.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string LineOf(const std::string& text, const std::string& what, size_t nth) {
  size_t p = text.find(what);
  // Counts occurrences, not lines: two on the same line use up two values of `nth`.
  for (; p != std::string::npos && nth > 0; --nth) p = text.find(what, p + 1);
  if (p == std::string::npos) return {};
  const size_t start = text.rfind('\n', p);
  const size_t end = text.find('\n', p);
  // On the first line `start` is npos and the unsigned arithmetic wraps: with `end` 5 the length
  // is 5 - npos - 1 = 5.
  return text.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

void WinLauncherTest::SetUp() {
  if (!ReadFile(FIXTURES "/demo-signing.pub").starts_with(manifest::EmbeddedPublicKeyText())) {
    GTEST_SKIP() << "this build trusts another publishing key";
  }
  // The launcher's registry key is this account's: each test starts on a fresh one.
  testing::ForgetLauncherState();
  testing::WriteFile(dir / "ca.pem", ca.CertPem());
  // The launcher inherits this process's environment (StartKillable).
  ::_putenv_s("SSL_CERT_FILE", (dir / "ca.pem").c_str());
  ::_putenv_s("HTTPS_PROXY", "");
  ::_putenv_s("https_proxy", "");
  server.ServeDir("/pub/", dir / "pub");
  manifestURL = server.URL("/pub/manifest.json");
}

void WinLauncherTest::TearDown() {
  // After a skipped SetUp `launcher` is still -1, and a run with `ended` set has already been
  // waited for.
  if (launcher > 0 && !ended) {
    testing::Kill(launcher);
    testing::Wait(launcher);
  }
  testing::ForgetLauncherState();
}

void WinLauncherTest::Publish() {
  const std::string src = dir / "src";
  // Without this, a file dropped from `published` since an earlier call would be published again.
  std::filesystem::remove_all(testing::U8Path(src));
  testing::WriteTree(src, published);
  const std::string base = server.URL("/pub");
  auto files = testing::Run({PUBLISH, "files", "--key", kDemoKey, "--client", src, "--out", dir / "pub", "--base-url",
                             base, "--type", "live", "--version", "7"});
  ASSERT_EQ(files.exitCode, 0) << files.err;
  auto doc = testing::Run({PUBLISH, "manifest", "--key", kDemoKey, "--out", dir / "pub/manifest.json", "--entry",
                           "live,selectable", "--version", "live=7=" + base + "/7/files_list.json=live"});
  ASSERT_EQ(doc.exitCode, 0) << doc.err;
}

void WinLauncherTest::Start(const std::vector<std::string>& extra) {
  std::vector<std::string> argv = CommonArgs();
  argv.insert(argv.begin(), {LAUNCHER, "--NoSelfUpdate"});
  argv.insert(argv.end(), extra.begin(), extra.end());
  Launch(argv);
  // A fatal assertion in Launch leaves only Launch, so it has to be checked here.
  if (HasFatalFailure()) return;
  if (!PollUntil([&] { return Log().find(kShowing) != std::string::npos || !Running(); })) {
    FAIL() << "the window never showed\nlog:\n" << Log() << Output();
  }
  ASSERT_TRUE(Running()) << Log() << Output();
}

bool WinLauncherTest::Running() {
  // The result is kept, so a finished process is not waited for a second time.
  if (!ended) ended = testing::Wait(launcher, false);
  return !ended;
}

std::optional<int> WinLauncherTest::WaitForExit() {
  if (!PollUntil([&] { return !Running(); })) return std::nullopt;
  return ended->exitCode;
}

void WinLauncherTest::CloseWindow() {
  ::PostMessageW(launcherWindow(), WM_CLOSE, 0, 0);
  // A timeout gives nullopt, which differs from 0 and fails here too.
  EXPECT_EQ(WaitForExit(), 0) << Log() << Output();
}

std::string WinLauncherTest::Log() const {
  std::string all = ReadFile(LogPath());
  // With logStart 5000, a log of 5600 bytes yields its last 600, and one of 300 bytes yields all
  // 300.
  return all.size() < logStart ? all : all.substr(logStart);  // a rotated log starts over
}

std::string WinLauncherTest::Output() const {
  return "output:\n" + ReadFile(dir / ("run" + std::to_string(runs) + ".out"));
}

::testing::AssertionResult WinLauncherTest::WaitForLog(const std::string& what, int times) {
  bool stopped = false;
  bool seen = PollUntil([&] {
    // The log is read before the process is checked, so a launcher that logs the text and then
    // ends can still pass.
    if (testing::Count(Log(), what) >= times) return true;
    stopped = !Running();
    return stopped;
  });
  if (seen && !stopped) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (stopped ? "the launcher ended" : "timed out") << " waiting for \"" << what
                                       << "\" x" << times << "\nlog:\n"
                                       << Log() << Output();
}

// Points count from the window's outer corner: kExit (777, 23) in a window at (100, 50) is clicked
// at screen (877, 73).
void WinLauncherTest::Click(Point at) {
  RECT r{};
  ::GetWindowRect(launcherWindow(), &r);
  ::SetCursorPos(r.left + at.x, r.top + at.y);
  std::this_thread::sleep_for(50ms);  // the hover first, as a hand would
  INPUT down{}, up{};
  down.type = up.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  send({down, up});
}

void WinLauncherTest::Key(uint16_t vk, bool ctrl) {
  ::SetForegroundWindow(launcherWindow());
  std::vector<INPUT> keys;
  if (ctrl) keys.push_back(keyInput(VK_CONTROL, false));
  keys.push_back(keyInput(vk, false));
  keys.push_back(keyInput(vk, true));
  // Ctrl goes up last, so that it covers the whole key press and does not stay held for later
  // input.
  if (ctrl) keys.push_back(keyInput(VK_CONTROL, true));
  send(std::move(keys));
}

void WinLauncherTest::Type(const std::string& utf8) {
  ::SetForegroundWindow(launcherWindow());
  std::vector<INPUT> keys;
  // Units are sent as characters, independent of the keyboard layout; a character outside the BMP
  // takes two units, hence four events.
  for (char16_t unit : utf8::ToUTF16(utf8)) {
    for (bool up : {false, true}) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wScan = static_cast<WORD>(unit);
      in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      keys.push_back(in);
    }
  }
  send(std::move(keys));
}

::testing::AssertionResult WinLauncherTest::Press(Point at, const std::string& logged) {
  // The baseline keeps the same message from an earlier press from counting as this one's.
  const int before = testing::Count(Log(), logged);
  for (int attempt = 0; attempt < 10; ++attempt) {
    Click(at);
    // Also stops when the launcher ends; the recount below still passes a click, such as on kExit,
    // that logs its message and closes the program.
    if (PollUntil([&] { return testing::Count(Log(), logged) > before || !Running(); }, 3s)) break;
  }
  if (testing::Count(Log(), logged) > before) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "clicking (" << at.x << "," << at.y << ") never logged \"" << logged
                                       << "\"\nlog:\n"
                                       << Log() << Output();
}

void WinLauncherTest::Settle() {
  RECT r{};
  ::GetWindowRect(launcherWindow(), &r);
  ::SetCursorPos(r.left + 400, r.top + 300);
  std::vector<uint8_t> last = testing::ScreenPixels(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Compares neighbouring pictures 250 ms apart, for about 5 s at most, and then returns without
  // failing even if the window still changes.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(250ms);
    std::vector<uint8_t> next = testing::ScreenPixels(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (next == last) return;
    last = std::move(next);
  }
}

std::vector<std::string> WinLauncherTest::CommonArgs() const {
  return {"--Theme=VXOstrel", "--MinimalExpectedClientFilesCount=0", "--LaunchPath=" + client,
          "--ManifestURL=" + manifestURL};
}

void WinLauncherTest::Launch(const std::vector<std::string>& argv) {
  // Measured before the process starts, or the run's first records could fall outside Log().
  logStart = ReadFile(LogPath()).size();
  ++runs;
  // Otherwise Running() would report the previous run's end for the new process.
  ended.reset();
  launcher = testing::StartKillable(argv, dir / ("run" + std::to_string(runs) + ".out"));
  ASSERT_GT(launcher, 0);
}

}  // namespace vxo::e2e
