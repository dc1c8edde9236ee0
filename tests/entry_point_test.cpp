// The launcher's start sequence, run as a real program.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/instance.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace vxo {
namespace {

using testing::Run;
using testing::TempDir;

// A client folder, a private cache folder and runtime folder, and no display.
struct Sandbox {
  TempDir client, cache, runtime;
  std::map<std::string, std::string> env() const {
    return {{"XDG_CACHE_HOME", cache.path()}, {"XDG_RUNTIME_DIR", runtime.path()}, {"DISPLAY", ""}};
  }
  testing::RunResult launch(std::vector<std::string> args) const {
    args.insert(args.begin(), LAUNCHER);
    args.push_back("--LaunchPath=" + client.path());
    return Run(args, env());
  }
};

TEST(EntryPoint, AMalformedArgumentEndsInTheStartupErrorPath) {
  Sandbox box;
  auto r = box.launch({"-FullCheck"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.starts_with("error: config: argument \"-FullCheck\" must start with --\n")) << r.err;
  std::string file = box.cache / "VXOstrel/startup-error.txt";
  EXPECT_NE(r.err.find("The launcher could not start.\n\nDetails were saved to:\n" + file +
                       "\n\nPlease send that file to support."),
            std::string::npos)
      << r.err;
  std::string content = testing::ReadFile(file);
  EXPECT_TRUE(content.starts_with("VXOstrel launcher unknown\n")) << content;
  EXPECT_NE(content.find("\n\nThe launcher could not start:\nconfig: argument \"-FullCheck\" must start with --\n"),
            std::string::npos);
}

TEST(EntryPoint, WithoutAWritableFallbackTheMessageIsOneSentence) {
  Sandbox box;
  testing::WriteFile(box.cache / "VXOstrel", "a file, not a folder");
  auto r = box.launch({"bad"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("[VXOstrel Launcher] The launcher could not start.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Details were saved"), std::string::npos);
}

// A windowed run that cannot open its display says why and what to do instead, on stderr
// and in the start-up error file, and ends with exit code 1.
TEST(EntryPoint, AWindowedRunWithoutADisplayNamesTheCauseAndTheWayOut) {
  const std::string wayOut = ": set DISPLAY, or use --Headless to update without a window\n";
  struct Case {
    std::string display;  // "" leaves DISPLAY unset
    std::string cause;
  };
  const Case cases[] = {
      {"", "window: cannot open the X display (DISPLAY is not set)"},
      // No server listens on this display number (its socket would be /tmp/.X11-unix/X59731).
      {":59731", "window: cannot open the X display \":59731\" (no X server answers there, or it refused this user)"},
      {"no-display-here", "window: cannot open the X display \"no-display-here\" (DISPLAY is not a display name like "
                          "\":0\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    Sandbox box;
    auto env = box.env();
    env["DISPLAY"] = c.display;
    auto r = testing::Run({LAUNCHER, "--NoSelfUpdate", "--LaunchPath=" + box.client.path()}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with("error: " + c.cause + wayOut)) << r.err;
    std::string content = testing::ReadFile(box.cache / "VXOstrel/startup-error.txt");
    EXPECT_TRUE(content.starts_with("VXOstrel launcher 4.0.4\n")) << content;  // the version is known by now
    EXPECT_NE(content.find("\n\nThe launcher could not start:\n" + c.cause + wayOut), std::string::npos) << content;
    EXPECT_EQ(content.find("win32"), std::string::npos) << content;
  }
}

TEST(EntryPoint, ASecondLauncherForTheSameFolderEndsQuietly) {
  Sandbox box;
  setenv("XDG_RUNTIME_DIR", box.runtime.path().c_str(), 1);
  platform::Claim first = platform::ClaimSingleInstance(box.client.path());
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(first.instance);

  auto second = box.launch({});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_FALSE(std::filesystem::exists(box.cache / "VXOstrel"));  // no log, no error file

  // The same folder spelled with a trailing slash is the same launcher.
  auto spelled = testing::Run({LAUNCHER, "--LaunchPath=" + box.client.path() + "/"}, box.env());
  EXPECT_EQ(spelled.exitCode, 0);

  // A console run takes no lock: it gets as far as fetching the manifest.
  auto headless = box.launch({"--Headless", "--ManifestURL=http://127.0.0.1:1/manifest.json"});
  EXPECT_EQ(headless.exitCode, 2);  // the update failed: no manifest
  EXPECT_NE(headless.err.find("error: could not load the manifest: "), std::string::npos) << headless.err;
  EXPECT_NE(headless.out.find("client directory: " + box.client.path()), std::string::npos) << headless.out;
}

}  // namespace
}  // namespace vxo
