// The window on a real X server of its own (Xvfb), driven as a player would: pointer and
// keyboard through the XTEST extension, the clipboard through xclip, the desktop's DPI
// and work area through xrdb and xprop.
#include "ui/window/window.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "assets/fs.h"
#include "platform/files.h"
#include "ui/gfx/composer.h"
#include "ui/gfx/png.h"
#include "ui/window/message_box.h"
#include "support/temp_dir.h"
#include "support/x_server.h"
#include "ui/window/testing/test_scene.h"

namespace vxo::ui::window {
namespace {

using namespace std::chrono_literals;
using testing::TestScene;
using vxo::testing::XServer;
using vxo::testing::XServerOptions;

// A window showing a TestScene, made and run on an interface thread of its own.
class Running {
 public:
  // Blocks until the window exists or has failed to open. Returns null after recording a test
  // failure, so callers check the result with ASSERT_TRUE. If the window opens but cannot be found
  // by its class, destroying `r` closes it and joins the thread.
  static std::unique_ptr<Running> Start(XServer& x, std::string_view icon = {}) {
    // Comes before the thread starts, because Window::New opens the display named by $DISPLAY.
    x.Export();
    auto r = std::unique_ptr<Running>(new Running());
    std::promise<Result<void>> made;
    // The window is made and run on the same thread, as Run requires. The icon is copied into the
    // closure, while `made` is taken by reference because Start waits for it below.
    r->ui_ = std::thread([&made, run = r.get(), icon = std::string(icon)] {
      auto w = Window::New("VXOstrel test", icon, run->scene, 800, 600);
      if (!w) {
        made.set_value(Fail(w));
        return;
      }
      // Stored before the promise is fulfilled, so `window` is set by the time the waiting thread
      // goes on.
      run->window = std::move(*w);
      made.set_value({});
      // `result` is written before `ended`, so a thread that sees `ended` true, or has joined this
      // one, can read it without a race.
      run->result = run->window->Run();
      run->ended = true;
    });
    auto ok = made.get_future().get();
    if (!ok) {
      // The thread returns right after reporting the failure, so this join does not wait on a
      // loop.
      r->ui_.join();
      ADD_FAILURE() << ok.error().Message();
      return nullptr;
    }
    auto id = x.FindWindow("VXOstrelLauncherWindow");
    if (!id) {
      ADD_FAILURE() << id.error().Message();
      return nullptr;
    }
    r->id = *id;
    return r;
  }
  ~Running() { Stop(); }

  // Runs `fn` on the interface thread and waits for it.
  template <class F>
  auto OnUI(F&& fn) {
    // `fn` must return a value, since its result goes straight into set_value; closures with
    // nothing to report return 0. Capturing by reference works because the caller stays here until
    // the closure has run. Calling this on the interface thread, or after Close, would wait
    // forever: nothing would fulfil the promise.
    std::promise<decltype(fn())> done;
    window->Post([&] { done.set_value(fn()); });
    return done.get_future().get();
  }
  // Can be called again, because the thread is no longer joinable after the first call. The Window
  // object itself stays alive, so tests can still call Post and Close on it once the loop has
  // ended.
  void Stop() {
    if (ui_.joinable()) {
      if (window) window->Close();
      ui_.join();
    }
  }

  // Declared before `window`, so it is destroyed after it: the scene has to outlive the window.
  TestScene scene;
  std::unique_ptr<Window> window;
  uint32_t id = 0;
  Result<void> result;
  // Atomic because tests poll it while the interface thread may be setting it.
  std::atomic<bool> ended{false};

 private:
  Running() = default;
  std::thread ui_;
};

// Takes the shot's bytes as they are, so they must be tightly packed RGBA, four bytes a pixel, in
// rows of `width`.
gfx::RGBA asImage(const XServer::Shot& shot) {
  gfx::RGBA img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, shot.width, shot.height));
  img.Pix.assign(shot.rgba.begin(), shot.rgba.end());
  return img;
}

// ASSERT macros cannot be used in a function that returns a value, so a failure is recorded here
// and null returned for the caller to check.
std::unique_ptr<XServer> server(XServerOptions o = {}) {
  auto x = XServer::Start(o);
  if (!x) {
    ADD_FAILURE() << x.error().Message();
    return nullptr;
  }
  return std::move(*x);
}

// The scenes draw text with the system's fonts; fontconfig's own memory goes at the end.
class Fontconfig : public ::testing::Environment {
 public:
  // Runs after the last test, when no window is drawing text any more.
  void TearDown() override { FcFini(); }
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it.
const auto* const fontconfig = ::testing::AddGlobalTestEnvironment(new Fontconfig);

// The first case scales by 144/96 = 1.5 to 1200x900, centred at (1920-1200)/2 = 360 and
// (1040-900)/2 = 70. In the second, 900 does not fit in 680, so the height becomes 664, the scale
// 664/600 and the width 885, leaving 8 above and below. The third fills the height of 600 exactly
// and still counts as fitting, so its scale stays 1.
TEST(Window, ScaleAndPlacementFollowTheDPIAndTheWorkArea) {
  struct Case {
    int dpi;
    std::optional<gfx::Rect> workArea;  // none: the RandR monitor (the whole 1920x1080 screen)
    // Device pixels: the window's size, then its top left corner on the screen.
    int width, height, x, y;
    bool reduced;
  } cases[] = {
      {144, gfx::Rect::XYWH(0, 0, 1920, 1040), 1200, 900, 360, 70, false},
      {144, gfx::Rect::XYWH(0, 0, 1280, 680), 885, 664, 197, 8, true},
      {96, gfx::Rect::XYWH(0, 0, 1024, 600), 800, 600, 112, 0, false},
      {96, std::nullopt, 800, 600, 560, 240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    auto x = server({.dpi = c.dpi});
    ASSERT_TRUE(x);
    // Set before the window opens, because its first size and position are what the case checks.
    if (c.workArea) {
      ASSERT_TRUE(x->SetWorkArea(c.workArea->Min.X, c.workArea->Min.Y, c.workArea->Dx(), c.workArea->Dy()));
    }
    auto run = Running::Start(*x);
    ASSERT_TRUE(run);
    DisplayInfo d = run->OnUI([&] { return run->window->Display(); });
    EXPECT_EQ(d.DPI, c.dpi);
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    EXPECT_EQ(d.ScaleWasReduced(), c.reduced);
    EXPECT_EQ(d.MonitorWidth, 1920);
    EXPECT_EQ(d.MonitorHeight, 1080);
    // Asked of the X server, so the real placement is checked as well as what the window reports
    // about itself.
    auto g = x->WindowGeometry(run->id);
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (XServer::Geometry{c.x, c.y, c.width, c.height}));
  }
}

// Two monitors side by side and one work area across both (a panel 30 high along the
// bottom): the window opens on the primary monitor, inside that monitor's part of the
// work area, not across the join.
TEST(Window, OpensOnThePrimaryMonitorInsideItsPartOfTheWorkArea) {
  struct Case {
    const char* left;
    const char* right;
    // Half of what the 800 wide window leaves of a 1920 wide monitor is 560, counted from that
    // monitor's left edge.
    int x;
  } cases[] = {
      {"*left", "right", 560},
      {"left", "*right", 1920 + 560},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    auto x = server({.width = 3840, .height = 1080});
    ASSERT_TRUE(x);
    // The star marks the primary monitor. Sizes are given as pixels/millimetres, and 1920 over 508
    // mm is about 96 DPI. The single output "screen" goes to the left monitor, so the right one is
    // defined with "none".
    ASSERT_TRUE(x->Run({"xrandr", "--setmonitor", c.left, "1920/508x1080/286+0+0", "screen"}));
    ASSERT_TRUE(x->Run({"xrandr", "--setmonitor", c.right, "1920/508x1080/286+1920+0", "none"}));
    ASSERT_TRUE(x->SetWorkArea(0, 0, 3840, 1050));
    auto run = Running::Start(*x);
    ASSERT_TRUE(run);
    auto g = x->WindowGeometry(run->id);
    ASSERT_TRUE(g);
    // The vertical position comes from the work area, not the monitor: (1050-600)/2 = 225, where
    // the full height of 1080 would give 240.
    EXPECT_EQ(*g, (XServer::Geometry{c.x, 225, 800, 600}));
    DisplayInfo d = run->OnUI([&] { return run->window->Display(); });
    // `c.x - 560` is the monitor's left edge, 0 or 1920, so the expected area is the part of the
    // 3840 wide one that lies on this monitor.
    EXPECT_EQ(d.WorkArea, gfx::Rect::XYWH(c.x - 560, 0, 1920, 1050));
    EXPECT_EQ(d.MonitorWidth, 1920);
  }
}

TEST(Window, ThePointerReachesTheSceneInLogicalPointsAndTheBackgroundDrags) {
  auto x = server({.dpi = 144});
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  // The button at logical (300,250)-(500,310) is at device (450,375)-(750,465).
  ASSERT_TRUE(x->Click(run->id, 451, 376));
  // Device points are divided by 1.5 and rounded down: 451 gives 300.67 and 376 gives 250.67,
  // which arrive as 300,250.
  EXPECT_TRUE(run->scene.WaitFor("down 300,250"));
  EXPECT_TRUE(run->scene.WaitFor("up 300,250"));
  ASSERT_TRUE(x->MouseMove(run->id, 301, 151));
  EXPECT_TRUE(run->scene.WaitFor("move 200,100 in"));

  // A press on the background moves the window and is not the scene's.
  auto before = x->WindowGeometry(run->id);
  ASSERT_TRUE(before);
  // Drops the button click recorded above, so that a "down" or "up" found at the end can come only
  // from the drag.
  run->scene.Clear();
  // Device 30,30 is logical 20,20, well outside the button.
  ASSERT_TRUE(x->MouseMove(run->id, 30, 30));
  ASSERT_TRUE(x->MouseDown());
  ASSERT_TRUE(x->Run({"xdotool", "mousemove_relative", "--", "100", "60"}));
  ASSERT_TRUE(x->MouseUp());
  // The move reaches the server some time after the pointer input, so the position is polled for
  // about two seconds.
  auto moved = [&] {
    for (int i = 0; i < 100; ++i) {
      auto g = x->WindowGeometry(run->id);
      if (g && g->x == before->x + 100 && g->y == before->y + 60) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  EXPECT_TRUE(moved());
  for (const std::string& call : run->scene.Calls()) {
    EXPECT_FALSE(call.starts_with("down") || call.starts_with("up")) << call;
  }
}

TEST(Window, KeysArriveAsVirtualKeysAndCharactersAsUTF16) {
  auto x = server();
  ASSERT_TRUE(x);
  // Keys for a character beyond the BMP and a dead key, in the map before the window
  // reads it (xdotool would otherwise bind them only for the moment of each press).
  ASSERT_TRUE(x->Run({"xmodmap", "-e", "keycode 8 = U1F600", "-e", "keycode 255 = dead_acute"}));
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  ASSERT_TRUE(x->Click(run->id, 400, 280));  // focus, as a player would
  ASSERT_TRUE(x->Type("aZ"));
  ASSERT_TRUE(x->Key("Return"));
  ASSERT_TRUE(x->Key("ctrl+Home"));
  ASSERT_TRUE(x->Key("U1F600"));  // beyond the BMP
  ASSERT_TRUE(x->Key("dead_acute"));
  ASSERT_TRUE(x->Type("e"));
  ASSERT_TRUE(x->Key("F8"));
  // F8 is the last key sent and produces no character, so once it arrives the earlier keys have
  // been handled too.
  ASSERT_TRUE(run->scene.WaitFor("key 119 mods 0"));
  std::vector<std::string> typed;
  // Leaves out the pointer calls that the focusing click also recorded.
  for (const std::string& c : run->scene.Calls()) {
    if (c.starts_with("key") || c.starts_with("char")) typed.push_back(c);
  }
  // Mods 1 is Shift and 2 is Ctrl. Ctrl+Home gives a key but no character. U+1F600 gives no key,
  // just its two UTF-16 units, 0xD83D (55357) and 0xDE00 (56832). The dead key reports nothing by
  // itself; the "e" after it arrives as key 69 with the composed character 233, an e with acute.
  EXPECT_EQ(typed, (std::vector<std::string>{"key 65 mods 0", "char 97", "key 90 mods 1", "char 90", "key 13 mods 0",
                                             "char 13", "key 36 mods 2", "char 55357", "char 56832", "key 69 mods 0", "char 233",
                                             "key 119 mods 0"}));
}

TEST(Window, CtrlVPastesTheClipboardTextAndNothingWithoutIt) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  ASSERT_TRUE(x->Click(run->id, 400, 280));
  // Cyrillic letters take two bytes each in UTF-8, so a conversion through a narrower encoding
  // would show.
  ASSERT_TRUE(x->SetClipboard("Привет, player 1"));
  ASSERT_TRUE(x->Key("ctrl+v"));
  EXPECT_TRUE(run->scene.WaitFor("paste Привет, player 1"));
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), "Привет, player 1");

  ASSERT_TRUE(x->ClearClipboard());
  run->scene.Clear();
  ASSERT_TRUE(x->Key("ctrl+v"));
  // A marker: input is handled in order, so when this character arrives the Ctrl+V before it has
  // been dealt with, and the absence of a paste means something.
  ASSERT_TRUE(x->Type("x"));
  ASSERT_TRUE(run->scene.WaitFor("char 120"));
  for (const std::string& call : run->scene.Calls()) {
    // Even with nothing to paste, Ctrl+V (virtual key 86) must not fall through to the scene as an
    // ordinary key.
    EXPECT_FALSE(call.starts_with("paste") || call == "key 86 mods 2") << call;
  }
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), std::nullopt);
}

TEST(Window, TextPutOnTheClipboardIsReadByOtherProgramsUntilOneTakesIt) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  run->OnUI([&] {
    run->window->WriteClipboardText("Номер 4711");
    return 0;
  });
  // Another program reads it from the window, in both text forms it asks for.
  EXPECT_EQ(x->Run({"xclip", "-o", "-selection", "clipboard"}).value_or("?"), "Номер 4711");
  // If xclip fails, the "?" makes the comparison fail instead of reading a missing value.
  EXPECT_EQ(x->Run({"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"}).value_or("?"), "Номер 4711");
  auto targets = x->Run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
  ASSERT_TRUE(targets) << targets.error().Message();
  EXPECT_NE(targets->find("UTF8_STRING"), std::string::npos) << *targets;
  // Its own Ctrl+V reads it without asking itself.
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), "Номер 4711");

  // Once another program takes the clipboard, the window gives up its text.
  ASSERT_TRUE(x->SetClipboard("other"));
  EXPECT_EQ(x->Run({"xclip", "-o", "-selection", "clipboard"}).value_or("?"), "other");
  // Shows that the window dropped its own copy; a stale one would still give "Номер 4711" here.
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), "other");
}

TEST(Window, PerPixelAlphaWithACompositorAndOneReportedFallbackWithout) {
  // Atomic because the hook runs on the interface thread while the test reads the count.
  std::atomic<int> failures{0};
  // Installed before a window exists, since the first paint may already fail.
  SetOnLayeredFailure([&](const Error&, int w, int h, int dpi) {
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(dpi, 96);
    ++failures;
  });
  for (bool compositor : {true, false}) {
    SCOPED_TRACE(compositor);
    // The previous round's window has been closed and its thread joined at the end of the loop
    // body, so nothing else touches the count now.
    failures = 0;
    auto x = server({.compositor = compositor});
    ASSERT_TRUE(x);
    auto run = Running::Start(*x);
    ASSERT_TRUE(run);
    // Asks for more paints after the first, so a hook called on each failed paint would push the
    // count above 1.
    for (int i = 0; i < 3; ++i) {
      run->OnUI([&] {
        run->window->Redraw();
        return 0;
      });
    }
    ASSERT_TRUE(run->scene.WaitForRenders(2));
    EXPECT_EQ(run->OnUI([&] { return run->window->Display().Layered; }), compositor);
    EXPECT_EQ(failures.load(), compositor ? 0 : 1);
  }
  // The hook refers to the local `failures`, so it must not outlive this test.
  SetOnLayeredFailure(nullptr);
}

void screenShowsTheComposedFrame(bool shm) {
  auto x = server({.sharedMemory = shm, .dpi = 144});
  ASSERT_TRUE(x);
  // Done before the window opens: at 1200x900 it is centred on the screen and does not reach the
  // corner at 0,0.
  ASSERT_TRUE(x->Run({"xdotool", "mousemove", "0", "0"}));  // not over the button
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->scene.WaitForRenders(1));
  auto g = x->WindowGeometry(run->id);
  ASSERT_TRUE(g);
  // The same scene composed here, at the same scale.
  TestScene same;
  // Composes at the logical size of 800x600 and scales by 144/96 = 1.5, the factor the window
  // uses, so the bytes can be compared exactly with no tolerance.
  gfx::Composer composer(800, 600);
  gfx::RGBA want = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 1200, 900));
  composer.Compose(same, want, 1.5);
  Result<XServer::Shot> shot = Fail(Error("not taken"));
  // Tries for about a second and stops at the first exact match. Without one, the last shot is
  // kept for the count of differences below.
  for (int i = 0; i < 50; ++i) {  // the first frame may still be on its way
    shot = x->Screenshot(g->x, g->y, g->width, g->height);
    if (shot && std::ranges::equal(shot->rgba, want.Pix)) break;
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(shot);
  // VXO_WINDOW_SCREENSHOT=<file.png> keeps what the screen showed (docs/window-test-scene.png).
  if (const char* keep = std::getenv("VXO_WINDOW_SCREENSHOT"); keep && shm) {
    auto png = gfx::EncodePNG(asImage(*shot));
    ASSERT_TRUE(png);
    ASSERT_TRUE(platform::WriteFile(keep, *png));
  }
  // Must stop the test on a mismatch, because the loop below indexes both buffers by the size of
  // `want`.
  ASSERT_EQ(shot->rgba.size(), want.Pix.size());
  // `first` starts at the size, meaning no difference found yet.
  size_t differ = 0, first = want.Pix.size();
  for (size_t i = 0; i < want.Pix.size(); ++i) {
    if (shot->rgba[i] != want.Pix[i]) {
      ++differ;
      if (first == want.Pix.size()) first = i;
    }
  }
  // The text is built only when the check fails, so `first` is then a valid index. Byte 4804, for
  // example, is pixel 1201, which is column 1 of row 1.
  EXPECT_EQ(differ, 0u) << "first at byte " << first << " (pixel " << first / 4 % 1200 << "," << first / 4 / 1200
                        << "): screen " << int(shot->rgba[first]) << " frame " << int(want.Pix[first]);
}

// With shared memory, and with the pixels sent in requests where the server has none.
TEST(Window, TheScreenShowsTheComposedFrame) {
  for (bool shm : {true, false}) {
    SCOPED_TRACE(shm);
    screenShowsTheComposedFrame(shm);
  }
}

TEST(Window, PostRunsClosuresInOrderOnTheInterfaceThreadAndNothingAfterClose) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  std::thread::id uiThread = run->OnUI([] { return std::this_thread::get_id(); });
  // Needs no lock: the closures touch it on the interface thread, and the test thread reads it
  // after OnUI has waited for them.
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
  // This closure is queued after the poster has finished, so with the order kept the 200 others
  // have run before it.
  EXPECT_EQ(run->OnUI([&] { return order.size(); }), 200u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_FALSE(wrongThread.load());

  // Joins the interface thread, so `result` can be read and no loop is left to run what is posted
  // next.
  run->Stop();
  EXPECT_TRUE(run->result);
  std::atomic<int> ranAfter{0};
  std::thread late([&] {
    for (int i = 0; i < 10; ++i) run->window->Post([&] { ++ranAfter; });
  });
  late.join();
  run->window->Close();  // a second Close does nothing
  EXPECT_EQ(ranAfter.load(), 0);
}

TEST(Window, AFailureInsideTheSceneIsReportedAndTheLoopGoesOn) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  // Guards `panics`, which the hook fills on the interface thread and the test thread reads at the
  // end.
  std::mutex mu;
  std::vector<std::string> panics;
  SetOnPanic([&](const std::string& value, const std::string& stack) {
    std::lock_guard lock(mu);
    panics.push_back(value);
    EXPECT_FALSE(stack.empty());
  });
  ASSERT_TRUE(x->Click(run->id, 400, 280));
  run->scene.throwOnKey = "scene failure";  // read on the interface thread after the click
  // A round trip through the queue, so the interface thread sees the new value before it handles
  // the key sent next.
  run->OnUI([] { return 0; });
  ASSERT_TRUE(x->Key("Return"));
  ASSERT_TRUE(run->scene.WaitFor("char 13"));  // the same key's character still arrives
  // Cleared on the interface thread, which reads it for each key, so that the next key goes
  // through normally.
  run->OnUI([&] {
    run->scene.throwOnKey.clear();
    return 0;
  });
  ASSERT_TRUE(x->Key("F9"));
  EXPECT_TRUE(run->scene.WaitFor("key 120 mods 0"));
  // Removed before the comparison, as the hook refers to the local mutex and vector.
  SetOnPanic(nullptr);
  std::lock_guard lock(mu);
  // Exactly one report: the failing key was reported once, and neither its character nor the later
  // F9 added another.
  EXPECT_EQ(panics, (std::vector<std::string>{"scene failure"}));
}

TEST(Window, AClipboardOwnerThatNeverAnswersGivesNoText) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  // Another client takes the clipboard and then never reads its requests.
  xcb_connection_t* c = xcb_connect(x->Display().c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t owner = xcb_generate_id(c);
  // A selection needs a window as its owner. This one is never mapped, and an input-only window
  // must have depth 0, which is what copying from the parent passes here.
  xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr);
  ASSERT_TRUE(atom);
  xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  // Requests are buffered by xcb; waiting for the reply to a later one proves that the server has
  // already processed the change of owner.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done before we go on
  // Must come back by the window's own time limit, since the owner stays connected and silent.
  EXPECT_EQ(run->OnUI([&] { return run->window->ReadClipboardText(); }), std::nullopt);
  // The window keeps working after the wait.
  ASSERT_TRUE(x->MouseMove(run->id, 30, 30));
  EXPECT_TRUE(run->scene.WaitFor("move 30,30 in"));
  xcb_disconnect(c);
}

TEST(Window, ALostDisplayEndsTheLoopWithAnError) {
  auto x = server();
  ASSERT_TRUE(x);
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  x.reset();  // the X server goes away
  // Waits up to about five seconds. `ended` is checked before `result` is read, because the
  // interface thread may still be writing it until then.
  for (int i = 0; i < 250 && !run->ended; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(run->ended.load());
  ASSERT_FALSE(run->result);
  EXPECT_EQ(run->result.error().Message(), "window: the connection to the display was lost");
  run->window->Post([] {});  // dropped, no crash
}

TEST(Window, IconClassAndNoDecorations) {
  auto x = server();
  ASSERT_TRUE(x);
  auto ico = assets::Embedded().ReadFile("app.ico");
  ASSERT_TRUE(ico);
  auto run = Running::Start(*x, *ico);
  ASSERT_TRUE(run);
  // WM_CLASS holds the instance name and then the class; the second is what a second launcher
  // searches for.
  auto props = x->Run({"xprop", "-id", std::to_string(run->id), "WM_CLASS", "_MOTIF_WM_HINTS", "_NET_WM_ICON",
                       "_NET_WM_NAME"});
  ASSERT_TRUE(props);
  EXPECT_NE(props->find("WM_CLASS(STRING) = \"vxostrel-launcher\", \"VXOstrelLauncherWindow\""), std::string::npos)
      << *props;
  // The first number, 2, says that the decorations field is given, and the third, 0, asks for
  // none.
  EXPECT_NE(props->find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0"), std::string::npos) << *props;
  EXPECT_NE(props->find("_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32)"), std::string::npos) << *props;
  EXPECT_NE(props->find("_NET_WM_NAME(UTF8_STRING) = \"VXOstrel test\""), std::string::npos) << *props;
}

TEST(Window, ADPIChangeWhileRunningRescalesTheWindow) {
  auto x = server({.dpi = 96});
  ASSERT_TRUE(x);
  // High enough for the 900 pixels needed at 144 DPI, so the scale is not reduced and the width to
  // expect is 800 * 1.5 = 1200.
  ASSERT_TRUE(x->SetWorkArea(0, 0, 1920, 1040));
  auto run = Running::Start(*x);
  ASSERT_TRUE(run);
  ASSERT_TRUE(x->SetDPI(144));
  bool rescaled = false;
  for (int i = 0; i < 100 && !rescaled; ++i) {
    // Display is read on the interface thread, between the events that may be changing it.
    rescaled = run->OnUI([&] { return run->window->Display().Width; }) == 1200;
    if (!rescaled) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(rescaled);
}

TEST(MessageBox, EnterEscapeOrOKCloseIt) {
  auto x = server();
  ASSERT_TRUE(x);
  x->Export();
  for (std::string how : {"Return", "Escape", "click"}) {
    SCOPED_TRACE(how);
    std::atomic<bool> done{false};
    // MessageBox returns only once the box is closed, so it needs a thread of its own while the
    // test drives it.
    std::thread box([&] {
      MessageBox("VXOstrel Launcher", "The launcher could not start.\n\nDetails were saved to:\n/tmp/x");
      done = true;
    });
    auto id = x->FindWindow("VXOstrelLauncherMessage");
    ASSERT_TRUE(id) << id.error().Message();
    auto g = x->WindowGeometry(*id);
    ASSERT_TRUE(g);
    if (const char* keep = std::getenv("VXO_MESSAGE_SCREENSHOT"); keep && how == "Return") {
      std::this_thread::sleep_for(300ms);  // the first frame
      auto shot = x->Screenshot(g->x, g->y, g->width, g->height);
      ASSERT_TRUE(shot);
      ASSERT_TRUE(platform::WriteFile(keep, *gfx::EncodePNG(asImage(*shot))));
    }
    if (how == "click") {
      // Measured from the bottom right corner, so the point does not depend on how large the text
      // makes the box.
      ASSERT_TRUE(x->Click(*id, g->width - 18 - 44, g->height - 18 - 14));  // the OK button
    } else {
      ASSERT_TRUE(x->Click(*id, 10, 40));  // focus on the background
      ASSERT_TRUE(x->Key(how));
    }
    for (int i = 0; i < 250 && !done; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(done.load());
    // Without this, a box that did not close would make the join below wait forever.
    if (!done) x.reset();  // ends the box's loop
    box.join();
    // The server was given up to end the box, so the remaining ways cannot be tried.
    if (!x) return;
  }
}

TEST(MessageBox, WithoutADisplayOnStderrAndWithANulNowhere) {
  ::unsetenv("DISPLAY");
  {
    vxo::testing::CaptureFd err(STDERR_FILENO);
    MessageBox("VXOstrel Launcher", "The launcher could not start.");
    // The length 8 is passed explicitly (3 + 1 + 4 characters); built from the literal alone, the
    // string would end at the NUL as "bad".
    MessageBox("VXOstrel Launcher", std::string("bad\0text", 8));
    // One line for two calls: the text with a NUL leaves no trace, not even its title.
    EXPECT_EQ(err.Finish(), "[VXOstrel Launcher] The launcher could not start.\n");
  }
  auto x = server();
  ASSERT_TRUE(x);
  x->Export();
  vxo::testing::CaptureFd err(STDERR_FILENO);
  // Called on the test's own thread, so it has to return at once; a box shown here would have
  // nobody to close it.
  MessageBox("VXOstrel Launcher", std::string("bad\0text", 8));
  EXPECT_FALSE(x->FindWindow("VXOstrelLauncherMessage", 200ms));
  EXPECT_EQ(err.Finish(), "");
}

}  // namespace
}  // namespace vxo::ui::window
