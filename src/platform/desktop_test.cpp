#include "platform/desktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/x_server.h"

namespace vxo::platform {
namespace {

TEST(Console, RedirectionByStreamType) {
  EXPECT_TRUE(isRedirected(FileType::Disk));
  EXPECT_TRUE(isRedirected(FileType::Pipe));
  EXPECT_FALSE(isRedirected(FileType::Char));
  EXPECT_FALSE(isRedirected(FileType::Unknown));

  // Real descriptors follow, one for each type, and lastly one that cannot be queried.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(FileTypeOf(fds[0]), FileType::Pipe);
  close(fds[0]);
  close(fds[1]);
  testing::TempDir dir;
  int file = open((dir / "out").c_str(), O_CREAT | O_WRONLY, 0600);
  EXPECT_EQ(FileTypeOf(file), FileType::Disk);
  close(file);
  int null = open("/dev/null", O_WRONLY);
  EXPECT_EQ(FileTypeOf(null), FileType::Char);
  close(null);
  EXPECT_EQ(FileTypeOf(-1), FileType::Unknown);
}

// The opener gets the text as one argument, whatever it holds, and is never a shell.
TEST(OpenWithDesktop, OneArgumentNoShell) {
  testing::TempDir dir;
  const std::string log = dir / "args";
  const std::string opener = dir / "xdg-open";
  // The script writes a bar after each argument, so a text split in two would show: "a b" gives "a
  // b|", two arguments give "a|b|".
  ASSERT_TRUE(WriteFile(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> '" + log + "'; done\n", Permissions::Executable));
  std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);
  // A shell would run the touch and leave a file named pwned, whose absence is checked below.
  const std::string nasty = "https://example.com/?a=1;touch " + dir.path() + "/pwned&b=$(id)";
  ASSERT_TRUE(OpenWithDesktop(nasty));
  // It is expected to arrive as "./-v", a path that cannot be taken for an option.
  ASSERT_TRUE(OpenWithDesktop("-v"));  // never an option of the opener
  EXPECT_FALSE(OpenWithDesktop(""));
  std::string got;
  // OpenWithDesktop returns before the script has run. Two bars mean that both calls have been
  // recorded.
  for (int i = 0; i < 300 && std::count(got.begin(), got.end(), '|') < 2; ++i) {
    ::usleep(10000);
    got = ReadFile(log).value_or("");
  }
  // The two runs may finish in either order.
  EXPECT_TRUE(got == nasty + "|./-v|" || got == "./-v|" + nasty + "|") << got;
  EXPECT_FALSE(ReadFile(dir / "pwned"));

  ::setenv("PATH", dir.path().c_str(), 1);
  // PATH now holds only the temporary directory, so no installed xdg-open can step in for this
  // one.
  ASSERT_TRUE(WriteFile(opener, "", Permissions::Normal));  // not runnable: the start fails
  EXPECT_FALSE(OpenWithDesktop("https://example.com/"));
  ::setenv("PATH", savedPath.c_str(), 1);
}

// The file manager is asked over D-Bus to select the file (its path as a percent-encoded
// file URI, so no quote ends the argument); without an answer, the folder is opened.
TEST(RevealInFileManager, FileManagerFirstThenTheFolder) {
  testing::TempDir dir;
  const std::string log = dir / "calls";
  const std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);
  // Returns the last text read even when the wait runs out, so that a failed comparison shows what
  // was there.
  auto waitFor = [&](const std::string& what) {
    std::string got;
    for (int i = 0; i < 300 && got.find(what) == std::string::npos; ++i) {
      ::usleep(10000);
      got = ReadFile(log).value_or("");
    }
    return got;
  };
  ASSERT_TRUE(WriteFile(dir / "xdg-open", "#!/bin/sh\necho \"open $1\" >> '" + log + "'\n", Permissions::Executable));
  ASSERT_TRUE(
      WriteFile(dir / "gdbus", "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\" >> '" + log + "'; done\n", Permissions::Executable));
  // The name holds a space, an apostrophe and double quotes, which must come out as %20, %27 and
  // %22. The file itself is not created.
  const std::string file = dir / "My Logs/it's \"updater\".log";
  ASSERT_TRUE(RevealInFileManager(file));
  // Read without polling, because RevealInFileManager waits for gdbus to answer. The second bar at
  // the end stands for a last, empty argument: ShowItems takes a startup id after the list of
  // URIs.
  EXPECT_EQ(ReadFile(log).value_or(""),
            "call|--session|--timeout|5|--dest|org.freedesktop.FileManager1|--object-path|"
            "/org/freedesktop/FileManager1|--method|org.freedesktop.FileManager1.ShowItems|['file://" +
                dir.path() + "/My%20Logs/it%27s%20%22updater%22.log']||");

  // Emptied so that the record of the first call cannot be taken for one of the second.
  ASSERT_TRUE(WriteFile(log, "", Permissions::Normal));
  ASSERT_TRUE(WriteFile(dir / "gdbus", "#!/bin/sh\nexit 1\n", Permissions::Executable));  // no file manager answers
  ASSERT_TRUE(RevealInFileManager(file));
  // The opener gets the folder as a plain path, with its space not encoded.
  EXPECT_EQ(waitFor("open "), "open " + dir.path() + "/My Logs\n");
  ::setenv("PATH", savedPath.c_str(), 1);
}

// The browser and the file manager get the standard streams and no other descriptor of
// the launcher's, not even one opened without close-on-exec (as a library may).
TEST(OpenWithDesktop, StartedProgramsGetOnlyTheStandardStreams) {
  testing::TempDir dir;
  int leaky[2];
  ASSERT_EQ(::pipe(leaky), 0);  // no O_CLOEXEC
  struct stat st;
  ASSERT_EQ(::fstat(leaky[0], &st), 0);
  // Both ends of a pipe have the same inode number, so this one text finds either end in a listing
  // of descriptors.
  const std::string leaked = " -> pipe:[" + std::to_string(st.st_ino) + "]";
  for (const char* name : {"xdg-open", "gdbus"}) {
    // The listing is written under another name and then renamed, so a poll cannot read half of
    // it. The exit status 1 makes gdbus count as unanswered, so that xdg-open is started too.
    ASSERT_TRUE(WriteFile(dir / name,
                          "#!/bin/sh\nls -l /proc/self/fd > \"$0.fds.tmp\" && mv \"$0.fds.tmp\" \"$0.fds\"\nexit 1\n",
                          Permissions::Executable));
  }
  const std::string savedPath = std::getenv("PATH");
  ::setenv("PATH", (dir.path() + ":" + savedPath).c_str(), 1);
  EXPECT_TRUE(RevealInFileManager(dir / "updater.log"));  // gdbus, then xdg-open on the folder
  ::setenv("PATH", savedPath.c_str(), 1);
  for (const char* name : {"xdg-open", "gdbus"}) {
    const std::string listing = dir / (std::string(name) + ".fds");
    std::string fds;
    for (int i = 0; i < 300 && fds.empty(); ++i) {
      fds = ReadFile(listing).value_or("");
      if (fds.empty()) ::usleep(10000);
    }
    // Finding standard error shows that the listing is a real one; without that, the absence
    // checked next would prove nothing.
    EXPECT_NE(fds.find(" 2 -> "), std::string::npos) << name << "\n" << fds;
    EXPECT_EQ(fds.find(leaked), std::string::npos) << name << "\n" << fds;
  }
  ::close(leaky[0]);
  ::close(leaky[1]);
}

// A top-level window with the given WM_CLASS class, optionally unmapped and iconic.
xcb_window_t makeWindow(xcb_connection_t* c, const char* cls, bool iconic) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  // WM_CLASS holds two strings, instance and class, each ended by a zero byte. The length
  // therefore comes from value.size(), since a C string function would stop at the first zero.
  std::string value = std::string("vxostrel") + '\0' + cls + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, value.size(), value.data());
  if (iconic) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 8, "WM_STATE"), nullptr);
    // In the X conventions 3 is the iconic state, and the 0 says that there is no icon window.
    uint32_t state[2] = {3, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, r->atom, r->atom, 32, 2, state);
    free(r);
  } else {
    xcb_map_window(c, w);
  }
  // Requests wait in the connection's buffer; without the flush the window might not exist yet
  // when another client looks for it.
  xcb_flush(c);
  return w;
}

bool isMapped(xcb_connection_t* c, xcb_window_t w) {
  // The reply is null when the window does not exist, which counts as not mapped; free accepts
  // that null.
  auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  bool mapped = attrs && attrs->map_state != XCB_MAP_STATE_UNMAPPED;
  free(attrs);
  return mapped;
}

TEST(ActivateExistingWindow, FindsAndRestoresTheLauncherWindow) {
  {
    std::string saved = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    setenv("DISPLAY", ":999", 1);  // no server there
    EXPECT_FALSE(ActivateExistingWindow());
    if (saved.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved.c_str(), 1);
    }
  }
  auto x = testing::XServer::Start();
  ASSERT_TRUE(x) << x.error().Message();
  (*x)->Export();
  // With nullptr the display is taken from DISPLAY, so the server must be exported first.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(c));

  // A window of another class must not be taken for the launcher's.
  makeWindow(c, "SomeOtherWindow", false);
  EXPECT_FALSE(ActivateExistingWindow());

  xcb_window_t launcher = makeWindow(c, "VXOstrelLauncherWindow", true);
  // Confirms the starting state, so that the mapping seen after the call is the call's doing.
  EXPECT_FALSE(isMapped(c, launcher));
  EXPECT_TRUE(ActivateExistingWindow());
  EXPECT_TRUE(isMapped(c, launcher));
  xcb_disconnect(c);
}

}  // namespace
}  // namespace vxo::platform
