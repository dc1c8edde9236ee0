// Stop requests on Windows: a real Ctrl+C in a console of its own (what Wine can
// generate), and every other console event through the handler's own path.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/signals.h"
#include "platform/win/console_events.h"
#include "platform/win/test_child.h"

namespace vxo::platform {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

struct Delivery {
  bool interrupted;
  std::thread::id thread;
};

TEST(StopSignals, EachConsoleEventReachesTheWatcherInOrder) {
  EXPECT_FALSE(HandleConsoleEvent(CTRL_C_EVENT, false)) << "taken without a StopSignals";
  std::mutex mu;
  std::vector<Delivery> got;
  struct Case {
    DWORD type;
    bool taken, interrupted;
  };
  const Case cases[] = {{CTRL_C_EVENT, true, true},         {CTRL_BREAK_EVENT, true, false},
                        {CTRL_CLOSE_EVENT, true, false},    {CTRL_LOGOFF_EVENT, true, false},
                        {CTRL_SHUTDOWN_EVENT, true, false}, {99, false, false}};
  {
    StopSignals signals([&](bool interrupted) {
      std::lock_guard lock(mu);
      got.push_back({interrupted, std::this_thread::get_id()});
    });
    for (const Case& c : cases) EXPECT_EQ(HandleConsoleEvent(c.type, false), c.taken) << c.type;
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard lock(mu);
      return got.size() == 5;
    }));
  }
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].interrupted, cases[i].interrupted) << cases[i].type;
    EXPECT_EQ(got[i].thread, got[0].thread) << "one watcher thread";
    EXPECT_NE(got[i].thread, std::this_thread::get_id());
  }
  // Gone: the system's default applies again.
  EXPECT_FALSE(HandleConsoleEvent(CTRL_C_EVENT, false));
  EXPECT_FALSE(HandleConsoleEvent(CTRL_CLOSE_EVENT, false));
}

constexpr wchar_t kSurvived[] = L"Local\\vxo-signals-test-survived";

// In a console of its own: Ctrl+C arrives as an interruption and the process lives on;
// once the StopSignals is gone, Ctrl+C ends the process as it ends any console program.
TEST(StopSignals, DISABLED_ChildTakesCtrlC) {
  std::atomic<int> got{-1};
  {
    StopSignals signals([&](bool interrupted) { got.store(interrupted ? 1 : 0); });
    if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) std::exit(3);
    if (!waitFor([&] { return got.load() >= 0; })) std::exit(4);
    if (got.load() != 1) std::exit(5);
  }
  HANDLE survived = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kSurvived);
  if (!survived || !::SetEvent(survived)) std::exit(6);
  ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  ::Sleep(5000);
  std::exit(testing::kChildDone);
}

// The default end of a console program on Ctrl+C is STATUS_CONTROL_C_EXIT on Windows;
// Wine ends it with exit code 0.
TEST(StopSignals, CtrlCInAConsole) {
  HANDLE survived = ::CreateEventW(nullptr, TRUE, FALSE, kSurvived);
  ASSERT_NE(survived, nullptr);
  testing::Child child("StopSignals.DISABLED_ChildTakesCtrlC", CREATE_NO_WINDOW);  // a console of its own
  ASSERT_TRUE(child.Started());
  const DWORD code = child.Wait();
  EXPECT_EQ(::WaitForSingleObject(survived, 0), WAIT_OBJECT_0) << "the first Ctrl+C did not arrive; exit code " << code;
  ::CloseHandle(survived);
  EXPECT_TRUE(code == DWORD(STATUS_CONTROL_C_EXIT) || code == 0)
      << "exit code " << code << " (3-6: the step that failed; 42: Ctrl+C without a StopSignals did not end it)";
}

}  // namespace
}  // namespace vxo::platform
