// The window on Windows, under Wine on an X server of its own with a compositing manager
// (the test's command, run-on-x-server, starts both). Input is the system's own
// (SendInput, SetCursorPos): it reaches the window as a player's would, through the
// system's queue, with no tool outside the process to wait for. What the screen shows is
// read back from the screen's device context, which under Wine is the X server's root
// window as the compositing manager painted it.
#include "ui/window/window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "assets/fs.h"
#include "platform/files.h"
#include "support/screen.h"
#include "ui/gfx/png.h"
#include "ui/window/testing/test_scene.h"

namespace vxo::ui::window {
namespace {

using namespace std::chrono_literals;
using testing::TestScene;
using Pixel = std::array<uint8_t, 3>;  // what the screen shows: R, G, B

// The test scene with a transparent top-left corner and a half-covered patch at the
// top right, to see per-pixel alpha on the screen.
class AlphaScene : public TestScene {
 public:
  static constexpr gfx::Rect kClear = {{0, 0}, {24, 24}};
  static constexpr gfx::Rect kHalf = {{760, 0}, {800, 24}};
  static constexpr gfx::Color kHalfColor = {100, 0, 0, 128};  // premultiplied: red at half cover
  void RenderLower(gfx::Canvas& c) override {
    TestScene::RenderLower(c);
    for (int y = 0; y < kClear.Max.Y; ++y) {
      for (int x = kClear.Min.X; x < kClear.Max.X; ++x) c.Set(x, y, {});
      for (int x = kHalf.Min.X; x < kHalf.Max.X; ++x) c.Set(x, y, kHalfColor);
    }
  }
};

// A window showing a scene, made and run on an interface thread of its own.
class Running {
 public:
  static std::unique_ptr<Running> Start(std::unique_ptr<TestScene> scene = nullptr, std::string_view icon = {}) {
    auto r = std::unique_ptr<Running>(new Running());
    r->scene = scene ? std::move(scene) : std::make_unique<TestScene>();
    std::promise<Result<void>> made;
    r->ui_ = std::thread([&made, run = r.get(), icon = std::string(icon)] {
      auto w = Window::New("VXOstrel test", icon, *run->scene, 800, 600);
      if (!w) {
        made.set_value(Fail(w));
        return;
      }
      run->window = std::move(*w);
      made.set_value({});
      run->result = run->window->Run();
    });
    if (auto ok = made.get_future().get(); !ok) {
      r->ui_.join();
      ADD_FAILURE() << ok.error().Message();
      return nullptr;
    }
    r->hwnd = ::FindWindowW(L"VXOstrelLauncherWindow", nullptr);
    if (!r->hwnd) {
      ADD_FAILURE() << "no window of the launcher's class";
      return nullptr;
    }
    if (!r->scene->WaitForRenders(1)) ADD_FAILURE() << "no first frame";
    return r;
  }
  ~Running() { Stop(); }

  // Runs `fn` on the interface thread and waits for it.
  template <class F>
  auto OnUI(F&& fn) {
    std::promise<decltype(fn())> done;
    window->Post([&] { done.set_value(fn()); });
    return done.get_future().get();
  }
  void Stop() {
    if (ui_.joinable()) {
      if (window) window->Close();
      ui_.join();
    }
  }
  RECT Rect() const {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
  }
  // A point of the window's client area on the screen.
  POINT At(int x, int y) const {
    POINT p{x, y};
    ::ClientToScreen(hwnd, &p);
    return p;
  }

  std::unique_ptr<TestScene> scene;
  std::unique_ptr<Window> window;
  HWND hwnd = nullptr;
  Result<void> result;

 private:
  Running() = default;
  std::thread ui_;
};

// --- Input as the system delivers it --------------------------------------------------

void send(std::vector<INPUT> inputs) {
  ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

INPUT button(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  return in;
}

INPUT key(WORD vk, bool up = false) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return in;
}

// One UTF-16 unit typed as the system types characters no key has.
INPUT unit(wchar_t u, bool up = false) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wScan = u;
  in.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
  return in;
}

// Presses the keys in order and releases them in reverse.
void press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) in.push_back(key(k));
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) in.push_back(key(*it, true));
  send(in);
}

// The pointer moved to a point of the primary monitor, in the queue with the buttons
// (absolute positions are 65536ths of the monitor: the first one at or past the pixel).
INPUT moveTo(POINT p) {
  INPUT in = button(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  in.mi.dx = static_cast<LONG>((int64_t{p.x} * 65536 + w - 1) / w);
  in.mi.dy = static_cast<LONG>((int64_t{p.y} * 65536 + h - 1) / h);
  return in;
}

template <class F>
bool eventually(F&& done, std::chrono::milliseconds limit = 5s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Moves the pointer and waits until the system has it there: a button pressed before
// then would be pressed where the pointer was.
void pointerTo(POINT p) {
  send({moveTo(p)});
  EXPECT_TRUE(eventually([&] {
    POINT at{};
    return ::GetCursorPos(&at) && at.x == p.x && at.y == p.y;
  })) << p.x << "," << p.y;
}

void click(POINT p) {
  pointerTo(p);
  send({button(MOUSEEVENTF_LEFTDOWN), button(MOUSEEVENTF_LEFTUP)});
}

bool setClipboard(const std::wstring& text) {
  if (!::OpenClipboard(nullptr)) return false;
  ::EmptyClipboard();
  bool ok = true;
  if (!text.empty()) {
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::memcpy(::GlobalLock(mem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    ::GlobalUnlock(mem);
    ok = ::SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
  }
  ::CloseClipboard();
  return ok;
}

std::wstring clipboard() {
  std::wstring out;
  if (!::OpenClipboard(nullptr)) return L"?";
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const wchar_t*>(::GlobalLock(data));
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  return out;
}

// --- What the screen shows ------------------------------------------------------------

struct Shot {
  RECT area{};
  gfx::RGBA img;  // opaque
  Pixel At(int screenX, int screenY) const {
    gfx::Color c = img.At(screenX - area.left, screenY - area.top);
    return {c.R, c.G, c.B};
  }
};

Shot screenshot(RECT area) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  Shot shot{area, gfx::RGBA::New(gfx::Rect::XYWH(0, 0, w, h))};
  const std::vector<uint8_t> bgra = vxo::testing::ScreenPixels(area.left, area.top, w, h);
  const uint8_t* p = bgra.data();
  for (int y = 0; y < h && !bgra.empty(); ++y) {
    for (int x = 0; x < w; ++x, p += 4) shot.img.Set(x, y, {p[2], p[1], p[0], 255});
  }
  return shot;
}

bool similar(Pixel a, Pixel b) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int(a[i]) - int(b[i])) > 2) return false;
  }
  return true;
}

std::string text(Pixel p) { return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]); }

// Sends the window the message the system sends when its monitor's DPI changes.
void dpiChanged(const Running& run, int dpi) {
  RECT suggested = run.Rect();
  ::SendMessageW(run.hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// --- The tests ------------------------------------------------------------------------

TEST(Window, OpensCentredOnThePrimaryMonitorAndFollowsADPIChange) {
  auto ico = assets::Embedded().ReadFile("app.ico");
  ASSERT_TRUE(ico);
  auto run = Running::Start(nullptr, *ico);
  ASSERT_TRUE(run);
  DisplayInfo d = run->OnUI([&] { return run->window->Display(); });
  EXPECT_EQ(d.DPI, 96);
  EXPECT_EQ(d.WorkArea, gfx::Rect::XYWH(0, 0, 1920, 1080));  // no panels on this desktop
  EXPECT_EQ(d.MonitorWidth, 1920);
  EXPECT_EQ(d.MonitorHeight, 1080);
  EXPECT_TRUE(d.Layered);
  RECT r = run->Rect();
  EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{560, 240, 1360, 840}));

  // What a second launcher and the task bar see of it.
  wchar_t title[64] = {};
  ::GetWindowTextW(run->hwnd, title, 64);
  EXPECT_STREQ(title, L"VXOstrel test");
  const LONG_PTR style = ::GetWindowLongPtrW(run->hwnd, GWL_STYLE), ex = ::GetWindowLongPtrW(run->hwnd, GWL_EXSTYLE);
  EXPECT_TRUE((style & WS_POPUP) && !(style & WS_CAPTION) && (ex & WS_EX_LAYERED));
  auto icon = reinterpret_cast<HICON>(::SendMessageW(run->hwnd, WM_GETICON, ICON_BIG, 0));
  ICONINFO info{};
  ASSERT_TRUE(icon && ::GetIconInfo(icon, &info));
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  EXPECT_TRUE(::SendMessageW(run->hwnd, WM_GETICON, ICON_SMALL, 0));

  // The window keeps its place; the scale follows the DPI, reduced where the monitor is
  // too small for it.
  struct Case {
    int dpi, width, height;
    bool reduced;
  } cases[] = {
      {144, 1200, 900, false},
      {192, 1419, 1064, true},  // (1080 - 16) / 600
      {96, 800, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    dpiChanged(*run, c.dpi);
    d = run->OnUI([&] { return run->window->Display(); });
    EXPECT_EQ(d.DPI, c.dpi);
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    EXPECT_EQ(d.ScaleWasReduced(), c.reduced);
    r = run->Rect();
    EXPECT_EQ((std::array{r.left, r.top, r.right - r.left, r.bottom - r.top}),
              (std::array<LONG, 4>{560, 240, c.width, c.height}));
  }
}

TEST(Window, ThePointerReachesTheSceneInLogicalPointsAndTheBackgroundDrags) {
  auto run = Running::Start();
  ASSERT_TRUE(run);
  dpiChanged(*run, 144);
  // The button at logical (300,250)-(500,310) is at device (450,375)-(750,465).
  click(run->At(451, 376));
  EXPECT_TRUE(run->scene->WaitFor("down 300,250"));
  EXPECT_TRUE(run->scene->WaitFor("up 300,250"));
  pointerTo(run->At(301, 151));
  EXPECT_TRUE(run->scene->WaitFor("move 200,100 in"));
  // Leaving the window is noticed.
  pointerTo(run->At(-40, -40));
  EXPECT_TRUE(run->scene->WaitFor("move 0,0 out"));

  // A press on the background moves the window and is not the scene's.
  const RECT before = run->Rect();
  run->scene->Clear();
  pointerTo(run->At(30, 30));
  ASSERT_TRUE(run->scene->WaitFor("move 20,20 in"));
  send({button(MOUSEEVENTF_LEFTDOWN)});
  pointerTo(run->At(80, 60));
  pointerTo(run->At(130, 90));
  send({button(MOUSEEVENTF_LEFTUP)});
  EXPECT_TRUE(eventually([&] {
    RECT r = run->Rect();
    return r.left == before.left + 100 && r.top == before.top + 60;
  })) << run->Rect().left << "," << run->Rect().top;
  for (const std::string& call : run->scene->Calls()) {
    EXPECT_FALSE(call.starts_with("down") || call.starts_with("up")) << call;
  }
}

TEST(Window, KeysArriveAsVirtualKeysAndCharactersAsUTF16) {
  auto run = Running::Start();
  ASSERT_TRUE(run);
  click(run->At(400, 280));  // on the button: focus, as a player would
  ASSERT_TRUE(run->scene->WaitFor("up 400,280"));
  ASSERT_TRUE(eventually([&] { return ::GetForegroundWindow() == run->hwnd; }));
  run->scene->Clear();
  press({'A'});
  press({VK_SHIFT, 'Z'});
  press({VK_RETURN});
  press({VK_CONTROL, VK_HOME});
  send({unit(0xD83D), unit(0xD83D, true), unit(0xDE00), unit(0xDE00, true)});  // beyond the BMP
  press({VK_F8});
  ASSERT_TRUE(run->scene->WaitFor("key 119 mods 0"));
  // Every key is the system's own code (modifiers and the system's key for typed units
  // included); the characters are the units the system made of them.
  std::vector<std::string> typed;
  for (const std::string& c : run->scene->Calls()) {
    if (c.starts_with("key") || c.starts_with("char")) typed.push_back(c);
  }
  EXPECT_EQ(typed,
            (std::vector<std::string>{"key 65 mods 0", "char 97", "key 16 mods 1", "key 90 mods 1", "char 90",
                                      "key 13 mods 0", "char 13", "key 17 mods 2", "key 36 mods 2", "key 231 mods 0",
                                      "char 55357", "key 231 mods 0", "char 56832", "key 119 mods 0"}));

  // Ctrl+V pastes the clipboard's text, and nothing without it.
  ASSERT_TRUE(setClipboard(L"Привет, player 1"));
  press({VK_CONTROL, 'V'});
  EXPECT_TRUE(run->scene->WaitFor("paste Привет, player 1"));
  ASSERT_TRUE(setClipboard(L""));
  run->scene->Clear();
  press({VK_CONTROL, 'V'});
  press({'X'});
  ASSERT_TRUE(run->scene->WaitFor("char 120"));
  for (const std::string& call : run->scene->Calls()) {
    EXPECT_FALSE(call.starts_with("paste") || call == "key 86 mods 2") << call;
  }
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), std::nullopt);

  // Text the window puts on the clipboard is there for other programs.
  run->OnUI([&] {
    run->window->WriteClipboardText("Номер 4711");
    return 0;
  });
  EXPECT_EQ(clipboard(), L"Номер 4711");
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), "Номер 4711");

  // A failure inside the scene is reported and the loop goes on.
  std::mutex mu;
  std::vector<std::string> panics;
  SetOnPanic([&](const std::string& value, const std::string&) {
    std::lock_guard lock(mu);
    panics.push_back(value);
  });
  run->OnUI([&] {
    run->scene->throwOnKey = "scene failure";
    return 0;
  });
  press({VK_RETURN});
  ASSERT_TRUE(run->scene->WaitFor("char 13"));
  run->OnUI([&] {
    run->scene->throwOnKey.clear();
    return 0;
  });
  press({VK_F9});
  EXPECT_TRUE(run->scene->WaitFor("key 120 mods 0"));
  SetOnPanic(nullptr);
  std::lock_guard lock(mu);
  EXPECT_EQ(panics, (std::vector<std::string>{"scene failure"}));
}

TEST(Window, TheTimerFollowsTheScenesWishAndStaysIdleWhileMinimised) {
  auto run = Running::Start();
  ASSERT_TRUE(run);
  run->OnUI([&] {
    run->scene->wish = 16ms;
    run->scene->effects = true;
    run->window->Redraw();
    return 0;
  });
  // 40 ticks take 0.64 s at the scene's period; the idle period would need 10 s.
  const int first = run->scene->Ticks();
  EXPECT_TRUE(eventually([&] { return run->scene->Ticks() >= first + 40; }, 5s));

  run->window->Minimize();
  ASSERT_TRUE(eventually([&] { return ::IsIconic(run->hwnd) != 0; }));
  const int renders = run->scene->Renders();
  ::ShowWindow(run->hwnd, SW_RESTORE);  // restored: painted again at once
  EXPECT_TRUE(run->scene->WaitForRenders(renders + 1));
}

TEST(Window, PostRunsClosuresInOrderOnTheInterfaceThreadAndNothingAfterClose) {
  auto run = Running::Start();
  ASSERT_TRUE(run);
  std::thread::id uiThread = run->OnUI([] { return std::this_thread::get_id(); });
  std::vector<int> order;
  std::atomic<bool> wrongThread{false};
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) {
      run->window->Post([&, i] {
        if (std::this_thread::get_id() != uiThread) wrongThread = true;
        order.push_back(i);
      });
    }
  });
  poster.join();
  EXPECT_EQ(run->OnUI([&] { return order.size(); }), 200u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_FALSE(wrongThread.load());

  run->Stop();
  EXPECT_TRUE(run->result);
  EXPECT_FALSE(::IsWindow(run->hwnd));
  std::atomic<int> ranAfter{0};
  std::thread late([&] {
    for (int i = 0; i < 10; ++i) run->window->Post([&] { ++ranAfter; });
  });
  late.join();
  run->window->Close();  // a second Close does nothing
  EXPECT_EQ(ranAfter.load(), 0);
}

// Per-pixel alpha: the compositing manager's grey shows through the clear corner and
// half through the half-covered patch. When the system refuses the layered
// presentation (here: a window that was given constant layered attributes, which
// UpdateLayeredWindow refuses), the refusal is reported once and the window paints
// opaque for good: the frame over black.
TEST(Window, PerPixelAlphaOnTheScreenAndOneReportedFallbackToOpaque) {
  std::atomic<int> failures{0};
  SetOnLayeredFailure([&](const Error&, int w, int h, int dpi) {
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(dpi, 96);
    ++failures;
  });
  auto run = Running::Start(std::make_unique<AlphaScene>());
  ASSERT_TRUE(run);
  pointerTo({0, 0});  // not over the window
  const RECT r = run->Rect();
  const Pixel grey{128, 128, 128};
  // Half of the grey beneath adds to the premultiplied red.
  const Pixel half{100 + 64, 64, 64};
  const Pixel body = [] {
    gfx::Canvas c = gfx::NewCanvas(800, 600);
    AlphaScene().RenderLower(c);
    gfx::Color p = c.At(400, 45);  // inside the panel, opaque
    return Pixel{p.R, p.G, p.B};
  }();
  auto shows = [&](Pixel corner, Pixel patch) {
    return eventually([&] {
      Shot s = screenshot(r);
      return similar(s.At(r.left + 5, r.top + 5), corner) && similar(s.At(r.right - 5, r.top + 5), patch) &&
             similar(s.At(r.left + 400, r.top + 45), body);
    });
  };
  EXPECT_TRUE(shows(grey, half)) << text(screenshot(r).At(r.left + 5, r.top + 5)) << " "
                                 << text(screenshot(r).At(r.right - 5, r.top + 5));
  EXPECT_TRUE(run->OnUI([&] { return run->window->Display().Layered; }));
  // VXO_WINDOW_SCREENSHOT=<file.png> keeps the window and some of the desktop around it.
  if (const char* keep = std::getenv("VXO_WINDOW_SCREENSHOT")) {
    auto png = gfx::EncodePNG(screenshot({r.left - 40, r.top - 40, r.right + 40, r.bottom + 40}).img);
    ASSERT_TRUE(png);
    ASSERT_TRUE(platform::WriteFile(keep, *png));
  }
  EXPECT_EQ(failures.load(), 0);

  run->OnUI([&] {
    ::SetLayeredWindowAttributes(run->hwnd, 0, 255, LWA_ALPHA);
    return 0;
  });
  // The next frame that differs: the button under the pointer.
  pointerTo(run->At(400, 280));
  ASSERT_TRUE(run->scene->WaitFor("move 400,280 in"));
  run->OnUI([&] {
    run->window->Redraw();
    return 0;
  });
  EXPECT_TRUE(shows({0, 0, 0}, {100, 0, 0})) << text(screenshot(r).At(r.left + 5, r.top + 5)) << " "
                                            << text(screenshot(r).At(r.right - 5, r.top + 5));
  EXPECT_FALSE(::GetWindowLongPtrW(run->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  const int renders = run->scene->Renders();
  for (int i = 0; i < 3; ++i) {
    run->OnUI([&] {
      run->window->Redraw();
      return 0;
    });
  }
  EXPECT_TRUE(run->scene->WaitForRenders(renders + 3));
  EXPECT_FALSE(run->OnUI([&] { return run->window->Display().Layered; }));
  EXPECT_EQ(failures.load(), 1);
  SetOnLayeredFailure(nullptr);
}

}  // namespace
}  // namespace vxo::ui::window
