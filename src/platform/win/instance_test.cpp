// The Windows lock (a named mutex of the session) and the activation of the window that
// holds it.
#include <windows.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop.h"
#include "platform/instance.h"
#include "platform/win/test_child.h"

namespace vxo::platform {
namespace {

constexpr char kFolder[] = "C:\\Games\\VX";
constexpr char kChildFolder[] = "C:\\Games\\VX child";

// Widens the name one char at a time, which is right only for ASCII names. The handle is closed
// before returning, so the probe doesn't keep the mutex alive itself.
bool mutexExists(const std::string& name) {
  HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, std::wstring(name.begin(), name.end()).c_str());
  if (h) ::CloseHandle(h);
  return h != nullptr;
}

TEST(WindowsInstance, OneHolderPerFolder) {
  Claim first = ClaimSingleInstance(kFolder);
  ASSERT_FALSE(first.error) << first.error->Message();
  ASSERT_TRUE(first.proceed);
  ASSERT_TRUE(first.instance);
  EXPECT_TRUE(mutexExists(mutexNameFor(kFolder)));

  // The same folder in another spelling: another holder is told to step back.
  for (const char* same : {kFolder, "c:\\games\\vx\\", "C:\\GAMES\\VX/"}) {
    // Passes only if mutexNameFor gives one name for all three spellings, despite case and the
    // trailing separator. A refused claim closes its own handle, so `first` stays the sole holder
    // after the loop.
    Claim second = ClaimSingleInstance(same);
    EXPECT_FALSE(second.proceed) << same;
    EXPECT_FALSE(second.instance) << same;
    EXPECT_FALSE(second.error) << same;
  }
  Claim other = ClaimSingleInstance("C:\\Games\\Other");
  EXPECT_TRUE(other.proceed && other.instance);

  // The first call closes the last handle, which removes the name; the second finds kNoHandle and
  // does nothing.
  first.instance->Release();
  first.instance->Release();
  EXPECT_FALSE(mutexExists(mutexNameFor(kFolder)));
  Claim again = ClaimSingleInstance(kFolder);
  EXPECT_TRUE(again.proceed && again.instance);
}

// The child holds the lock until it is killed.
TEST(WindowsInstance, DISABLED_ChildHoldsTheLock) {
  // `claim` stays in scope through the endless sleep, so only the end of the process closes the
  // mutex handle.
  Claim claim = ClaimSingleInstance(kChildFolder);
  if (!claim.instance) std::exit(1);
  // Opened, not created: without a parent that has made the event, the child exits with 2 instead
  // of sleeping forever.
  HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, L"Local\\vxo-instance-test-ready");
  if (!ready) std::exit(2);
  ::SetEvent(ready);
  ::Sleep(INFINITE);
}

TEST(WindowsInstance, TheLockDiesWithItsProcess) {
  // Must exist before the child starts, since the child only opens it.
  HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, L"Local\\vxo-instance-test-ready");
  ASSERT_NE(ready, nullptr);
  testing::Child child("WindowsInstance.DISABLED_ChildHoldsTheLock", 0);
  ASSERT_TRUE(child.Started());
  ASSERT_EQ(::WaitForSingleObject(ready, 30000), WAIT_OBJECT_0) << "the child exited with " << child.Wait(0);
  ::CloseHandle(ready);

  // This refused claim leaves no handle behind, so the child's is the only one when it is killed.
  EXPECT_FALSE(ClaimSingleInstance(kChildFolder).proceed);
  child.Kill();
  Claim after = ClaimSingleInstance(kChildFolder);
  EXPECT_TRUE(after.proceed && after.instance);
}

// Another kind of object under the lock's name: the lock cannot be made and the run
// goes on unprotected.
TEST(WindowsInstance, ALockThatCannotBeMadeLetsTheRunProceed) {
  const std::string name = mutexNameFor("C:\\Games\\Taken");
  // Events and mutexes share one namespace, so while this handle is open CreateMutexW fails with
  // null, not ERROR_ALREADY_EXISTS. ClaimSingleInstance then sets only the error and leaves
  // `proceed` at its default.
  HANDLE squatter = ::CreateEventW(nullptr, TRUE, FALSE, std::wstring(name.begin(), name.end()).c_str());
  ASSERT_NE(squatter, nullptr);
  Claim claim = ClaimSingleInstance("C:\\Games\\Taken");
  ::CloseHandle(squatter);
  EXPECT_TRUE(claim.proceed);
  EXPECT_FALSE(claim.instance);
  ASSERT_TRUE(claim.error);
  EXPECT_TRUE(claim.error->Message().starts_with("CreateMutexW " + name + ": ")) << claim.error->Message();
}

LRESULT CALLBACK plainWindow(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(w, msg, wp, lp); }

TEST(WindowsInstance, ActivationRestoresTheLaunchersWindow) {
  EXPECT_FALSE(ActivateExistingWindow());
  WNDCLASSW wc{};
  wc.lpfnWndProc = plainWindow;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VXOstrelLauncherWindow";
  ASSERT_NE(::RegisterClassW(&wc), 0);
  HWND w = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
  if (!w) GTEST_SKIP() << "no window can be made here (Wine without a display)";
  ::ShowWindow(w, SW_MINIMIZE);
  // Without a window that is really minimized, the later check for a restored one would prove
  // nothing.
  ASSERT_TRUE(::IsIconic(w));
  EXPECT_TRUE(ActivateExistingWindow());
  EXPECT_FALSE(::IsIconic(w));
  EXPECT_TRUE(::IsWindowVisible(w));
  ::DestroyWindow(w);
  EXPECT_FALSE(ActivateExistingWindow());
}

}  // namespace
}  // namespace vxo::platform
