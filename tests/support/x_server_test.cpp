// The private X server, checked from outside: with the X tools (xdpyinfo, xprop, xclip)
// and a bare xcb client that owns a window and records the input it receives.
#include "support/x_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace vxo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string socketOf(const XServer& server) { return "/tmp/.X11-unix/X" + server.Display().substr(1); }

// A client of the server: owns one window and sees the events sent to it.
class Client {
 public:
  explicit Client(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  }
  ~Client() { xcb_disconnect(c_); }
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  xcb_atom_t atom(const char* name) {
    auto* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  xcb_window_t owner(const char* selection) {
    auto* r = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom(selection)), nullptr);
    xcb_window_t w = r ? r->owner : XCB_NONE;
    std::free(r);
    return w;
  }

  // A mapped top-level window of one colour with WM_CLASS "<instance>\0<class>\0".
  xcb_window_t window(int x, int y, int w, int h, uint32_t rgb, const std::string& instance, const std::string& cls) {
    xcb_window_t id = xcb_generate_id(c_);
    const uint32_t values[] = {rgb, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                        XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    std::string wmClass = instance + '\0' + cls + '\0';
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(wmClass.size()), wmClass.data());
    xcb_map_window(c_, id);
    xcb_flush(c_);
    return id;
  }

  // Key presses received so far. The round trip first makes it exact: xdotool has
  // finished (its events are delivered) before it exits, so they are all queued here
  // by the time the reply comes.
  int keyPresses() {
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    int n = 0;
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
      n += (e->response_type & 0x7f) == XCB_KEY_PRESS;
      std::free(e);
    }
    return n;
  }

  void takeClipboard(xcb_window_t w) {
    xcb_set_selection_owner(c_, w, atom("CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

  // The first event of `type` that `match` accepts, waiting up to 5 s; false if none came.
  template <class Event>
  bool await(uint8_t type, const std::function<bool(const Event&)>& match) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      xcb_generic_event_t* e = xcb_poll_for_event(c_);
      if (e == nullptr) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      bool hit = (e->response_type & 0x7f) == type && match(*reinterpret_cast<const Event*>(e));
      std::free(e);
      if (hit) return true;
    }
    return false;
  }

 private:
  xcb_connection_t* c_;
  xcb_screen_t* screen_;
};

TEST(XServerTest, ServersRunSideBySideAndLeaveNothingBehind) {
  const char* displayBefore = std::getenv("DISPLAY");
  const std::string before = displayBefore ? displayBefore : "(unset)";
  std::string socketA, socketB;
  {
    auto a = XServer::Start({.width = 640, .height = 480, .compositor = true});
    ASSERT_TRUE(a) << a.error().Message();
    auto b = XServer::Start();
    ASSERT_TRUE(b) << b.error().Message();
    EXPECT_NE((*a)->Display(), (*b)->Display());
    socketA = socketOf(**a);
    socketB = socketOf(**b);
    EXPECT_TRUE(exists(socketA));
    EXPECT_TRUE(exists(socketB));

    auto infoA = (*a)->Run({"xdpyinfo"});
    ASSERT_TRUE(infoA) << infoA.error().Message();
    EXPECT_THAT(*infoA, HasSubstr("640x480 pixels"));
    auto infoB = (*b)->Run({"xdpyinfo"});
    ASSERT_TRUE(infoB) << infoB.error().Message();
    EXPECT_THAT(*infoB, HasSubstr("1920x1080 pixels"));

    Client clientA((*a)->Display()), clientB((*b)->Display());
    ASSERT_TRUE(clientA.ok() && clientB.ok());
    EXPECT_NE(clientA.owner("_NET_WM_CM_S0"), XCB_NONE);
    EXPECT_EQ(clientB.owner("_NET_WM_CM_S0"), XCB_NONE);

    // A clipboard owner in the background, to be stopped with the rest.
    auto set = (*a)->SetClipboard("kept");
    ASSERT_TRUE(set) << set.error().Message();
    const char* displayNow = std::getenv("DISPLAY");
    EXPECT_EQ(displayNow ? displayNow : "(unset)", before);
  }
  EXPECT_FALSE(exists(socketA));
  EXPECT_FALSE(exists(socketB));
  // No child at all, running or unreaped: server, compositor and xclip are gone.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(XServerTest, RunReportsOutputFailuresAndHungCommands) {
  auto server = XServer::Start({.width = 320, .height = 200});
  ASSERT_TRUE(server) << server.error().Message();
  const XServer& x = **server;

  auto display = x.Run({"printenv", "DISPLAY"});
  ASSERT_TRUE(display) << display.error().Message();
  EXPECT_EQ(*display, x.Display() + "\n");

  // More than a pipe holds in both directions: stdin and stdout must be served together.
  std::string big(1 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  auto echoed = x.RunWithInput({"cat"}, big);
  ASSERT_TRUE(echoed) << echoed.error().Message();
  EXPECT_TRUE(*echoed == big) << "got " << echoed->size() << " bytes back";

  auto failed = x.Run({"sh", "-c", "echo partial; exit 3"});
  ASSERT_FALSE(failed);
  const ExitStatus* status = As<ExitStatus>(failed.error());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->code, 3);

  auto missing = x.Run({"vxo-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Message(), HasSubstr("vxo-no-such-program"));

  const auto start = std::chrono::steady_clock::now();
  auto hung = x.Run({"sleep", "30"}, 200ms);
  ASSERT_FALSE(hung);
  EXPECT_THAT(hung.error().Message(), HasSubstr("still running after 200ms"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Each setting is read back by a later client, after the one that made it has left.
TEST(XServerTest, DesktopSettingsRoundTrip) {
  auto server = XServer::Start({.width = 800, .height = 600, .dpi = 120});
  ASSERT_TRUE(server) << server.error().Message();
  const XServer& x = **server;
  auto prop = [&](const char* name) {
    auto out = x.Run({"xprop", "-root", name});
    EXPECT_TRUE(out) << out.error().Message();
    return out.value_or("");
  };

  EXPECT_THAT(prop("RESOURCE_MANAGER"), HasSubstr("Xft.dpi:\\t120"));
  ASSERT_TRUE(x.SetDPI(144));
  EXPECT_THAT(prop("RESOURCE_MANAGER"), HasSubstr("Xft.dpi:\\t144"));
  EXPECT_THAT(prop("RESOURCE_MANAGER"), Not(HasSubstr("120")));

  ASSERT_TRUE(x.SetWorkArea(0, 24, 800, 576));
  EXPECT_EQ(prop("_NET_WORKAREA"), "_NET_WORKAREA(CARDINAL) = 0, 24, 800, 576\n");
  ASSERT_TRUE(x.ClearWorkArea());
  EXPECT_THAT(prop("_NET_WORKAREA"), HasSubstr("not found"));
}

TEST(XServerTest, ClipboardIsServedUntilCleared) {
  auto server = XServer::Start({.width = 320, .height = 200});
  ASSERT_TRUE(server) << server.error().Message();
  const XServer& x = **server;
  auto paste = [&] { return x.Run({"xclip", "-o", "-selection", "clipboard"}); };

  ASSERT_TRUE(x.SetClipboard("first"));
  const std::string text = "Grüße ✓ -n\nsecond line";
  auto set = x.SetClipboard(text);
  ASSERT_TRUE(set) << set.error().Message();
  for (int i = 0; i < 2; ++i) {  // served again and again, not once
    auto pasted = paste();
    ASSERT_TRUE(pasted) << pasted.error().Message();
    EXPECT_EQ(*pasted, text);
  }

  ASSERT_TRUE(x.ClearClipboard());
  auto empty = paste();
  ASSERT_FALSE(empty);
  EXPECT_NE(As<ExitStatus>(empty.error()), nullptr);

  // An owner other than the helper's own gives the clipboard up as well.
  Client client(x.Display());
  ASSERT_TRUE(client.ok());
  client.takeClipboard(client.window(0, 0, 10, 10, 0, "owner", "Owner"));
  ASSERT_NE(client.owner("CLIPBOARD"), XCB_NONE);
  ASSERT_TRUE(x.ClearClipboard());
  EXPECT_EQ(client.owner("CLIPBOARD"), XCB_NONE);
}

TEST(XServerTest, FindsMeasuresShootsAndDrivesAWindow) {
  auto server = XServer::Start({.width = 640, .height = 480});
  ASSERT_TRUE(server) << server.error().Message();
  const XServer& x = **server;

  auto screen = x.Screenshot(0, 0, 640, 480);
  ASSERT_TRUE(screen) << screen.error().Message();
  EXPECT_EQ(screen->width, 640);
  EXPECT_EQ(screen->height, 480);
  for (int py = 0; py < 480; py += 7) {
    for (int px = 0; px < 640; px += 7) ASSERT_EQ(screen->At(px, py), (std::array<uint8_t, 4>{0, 0, 0, 255})) << px << "," << py;
  }
  EXPECT_FALSE(x.Screenshot(600, 0, 41, 10));

  Client client(x.Display());
  ASSERT_TRUE(client.ok());
  const xcb_window_t probe = client.window(50, 60, 200, 100, 0x3366cc, "vxo-probe", "VxoProbe");
  for (const char* name : {"VxoProbe", "vxo-probe"}) {
    auto found = x.FindWindow(name);
    ASSERT_TRUE(found) << found.error().Message();
    EXPECT_EQ(*found, probe) << name;
  }
  EXPECT_FALSE(x.FindWindow("Vxo", 50ms));  // names match whole, not by prefix

  auto geometry = x.WindowGeometry(probe);
  ASSERT_TRUE(geometry) << geometry.error().Message();
  EXPECT_EQ(*geometry, (XServer::Geometry{50, 60, 200, 100}));

  // One pixel of black around the window: channel order and edges.
  auto shot = x.Screenshot(49, 59, 202, 102);
  ASSERT_TRUE(shot) << shot.error().Message();
  const std::array<uint8_t, 4> black{0, 0, 0, 255}, blue{0x33, 0x66, 0xcc, 255};
  EXPECT_EQ(shot->At(0, 0), black);
  EXPECT_EQ(shot->At(1, 1), blue);
  EXPECT_EQ(shot->At(200, 100), blue);
  EXPECT_EQ(shot->At(201, 101), black);

  ASSERT_TRUE(x.MouseMove(probe, 30, 40));
  EXPECT_TRUE(client.await<xcb_motion_notify_event_t>(
      XCB_MOTION_NOTIFY, [](const auto& e) { return e.event_x == 30 && e.event_y == 40; }));
  ASSERT_TRUE(x.MouseDown());
  EXPECT_TRUE(client.await<xcb_button_press_event_t>(
      XCB_BUTTON_PRESS, [](const auto& e) { return e.detail == 1 && e.event_x == 30 && e.event_y == 40; }));
  ASSERT_TRUE(x.MouseUp());
  EXPECT_TRUE(
      client.await<xcb_button_release_event_t>(XCB_BUTTON_RELEASE, [](const auto& e) { return e.detail == 1; }));
  ASSERT_TRUE(x.Click(probe, 10, 20));
  EXPECT_TRUE(client.await<xcb_button_press_event_t>(
      XCB_BUTTON_PRESS, [](const auto& e) { return e.detail == 1 && e.event_x == 10 && e.event_y == 20; }));

  // Keys go to the window under the pointer (no window manager sets a focus).
  ASSERT_TRUE(x.Key("ctrl+v"));
  EXPECT_TRUE(client.await<xcb_key_press_event_t>(XCB_KEY_PRESS,
                                                  [](const auto& e) { return (e.state & XCB_MOD_MASK_CONTROL) != 0; }));
  client.keyPresses();
  ASSERT_TRUE(x.Type("-a"));  // a leading dash is text, not an option of xdotool
  EXPECT_EQ(client.keyPresses(), 2);
}

}  // namespace
}  // namespace vxo::testing
