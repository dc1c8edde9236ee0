#include <windows.h>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace vxo::platform {
namespace {

// The error reports of this process leave its memory out, where the system says so.
TEST(DisableCoreDumps, KeepsTheHeapOutOfErrorReports) {
  auto r = DisableCoreDumps();
  ASSERT_TRUE(r) << r.error().Message();
  using GetFlags = HRESULT(WINAPI*)(HANDLE, DWORD*);
  const auto get = reinterpret_cast<GetFlags>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "WerGetFlags")));
  DWORD flags = 0;
  if (!get || FAILED(get(::GetCurrentProcess(), &flags))) GTEST_SKIP() << "the system does not report the flags (Wine)";
  EXPECT_TRUE(flags & 1) << flags;
  EXPECT_TRUE(ExecutablePath());
}

}  // namespace
}  // namespace vxo::platform
