/*
 * Runs chain resolution and image lookup over small file trees held in memory, so no theme folder
 * on disk is needed. Each picture in those trees is a single pixel whose grey level names its
 * file, which turns "which candidate won" into a number to compare. A decoder that counts its
 * calls stands between the theme and the PNG reader and shows when the cache answered instead. The
 * image tests create a theme with New and then ask it for plain names, checking order, errors,
 * caching and sharing between threads.
 */
#include "ui/theme/theme.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/start_gate.h"
#include "ui/gfx/png.h"

namespace vxo::ui::theme {
namespace {

using Files = std::map<std::string, std::string>;

// A 1×1 PNG of one opaque grey level, so that a test can tell which file was used.
std::string png(uint8_t level) {
  auto img = gfx::RGBA::New(gfx::Rect::XYWH(0, 0, 1, 1));
  img.Set(0, 0, {level, level, level, 255});
  return *gfx::EncodePNG(img);
}

// Success becomes the text "no error", so a case that wrongly resolves shows up as an ordinary
// mismatch, and error() is never read from a good result.
std::string chainError(const Files& files, std::string_view name) {
  auto chain = Chain(assets::FS::FromFiles(files), name);
  return chain ? "no error" : chain.error().Message();
}

TEST(Chain, FollowsExtendsToTheRoot) {
  // "base" has a picture but no theme.json, and its folder alone makes it a theme. "alone" has the
  // file with an empty parent; both end the chain. The picture bytes can be a bare "x" because
  // resolving a chain decodes nothing.
  Files files = {
      {"theme/base/shared/bg.png", "x"},
      {"theme/mid/theme.json", R"({"extends": "base"})"},
      {"theme/top/theme.json", R"({"extends": "mid"})"},
      {"theme/alone/theme.json", R"({"extends": ""})"},
  };
  auto fsys = assets::FS::FromFiles(files);
  EXPECT_EQ(Chain(fsys, "top"), (std::vector<std::string>{"top", "mid", "base"}));
  EXPECT_EQ(Chain(fsys, "base"), (std::vector<std::string>{"base"}));
  EXPECT_EQ(Chain(fsys, "alone"), (std::vector<std::string>{"alone"}));
  // Chain accepts the empty name, whereas New refuses it: Theme::Name() reads the first entry and
  // needs a chain that has one.
  EXPECT_EQ(Chain(fsys, ""), (std::vector<std::string>{}));
  EXPECT_EQ(Dir("VXOstrel Christmas"), "theme/VXOstrel Christmas");
}

TEST(Chain, ErrorsSayWhatIsWrong) {
  // The cycle messages list the walk from the requested name up to the first repeat, so a and b
  // extending each other read "b -> a -> b" when asked for b.
  struct Case {
    Files files;
    const char* name;
    const char* message;
  } cases[] = {
      {{{"theme/x/theme.json", R"({"extends": "x"})"}}, "x", R"(theme: "x" extends itself through x -> x)"},
      {{{"theme/a/theme.json", R"({"extends": "b"})"},
        {"theme/b/theme.json", R"({"extends": "c"})"},
        {"theme/c/theme.json", R"({"extends": "a"})"}},
       "a",
       R"(theme: "a" extends itself through a -> b -> c -> a)"},
      {{{"theme/a/theme.json", R"({"extends": "b"})"}, {"theme/b/theme.json", R"({"extends": "a"})"}},
       "b",
       R"(theme: "b" extends itself through b -> a -> b)"},
      {{{"theme/a/theme.json", R"({"extends": "gone"})"}}, "a", R"(theme: "a" extends "gone", but there is no such theme)"},
      {{{"theme/a/theme.json", "{}"}}, "nope", R"(theme: there is no theme named "nope")"},
      {{{"theme/flat", "a file, not a folder"}}, "flat", R"(theme: there is no theme named "flat")"},
      // A folder deeper down is not a theme of its own.
      {{{"theme/a/ru/bg.png", "x"}}, "a/ru", R"(theme: there is no theme named "a/ru")"},
      {{{"theme/x/theme.json", R"({"parent": "y"})"}}, "x", R"(theme: "x": theme.json: json: unknown field "parent")"},
      {{{"theme/x/theme.json", R"({"extends": ["y"]})"}},
       "x",
       R"(theme: "x": theme.json: json: cannot unmarshal array into field extends of type string)"},
      {{{"theme/x/theme.json/oops", "x"}}, "x", R"(theme: "x": read theme/x/theme.json: is a directory)"},
  };
  for (const Case& c : cases) EXPECT_EQ(chainError(c.files, c.name), c.message) << c.name;

  // The reader's own syntax error sits behind the file's name.
  std::string broken = chainError({{"theme/x/theme.json", R"({"extends": )"}}, "x");
  // Only the prefix is compared, since the rest is the JSON reader's own wording.
  EXPECT_TRUE(broken.starts_with(R"(theme: "x": theme.json: )")) << broken;
}

// The shipped Christmas theme and its parent, with a few pictures each. Each file has
// its own grey level.
Files christmasTree() {
  // Levels below 10 belong to the child and those from 10 up to the parent, so a wrong level also
  // tells which theme it came from. Tests rely on these numbers and on the gaps, such as the child
  // having no button_start.
  return {
      {"theme/VXOstrel Christmas/theme.json", R"({"extends": "VXOstrel"})"},
      {"theme/VXOstrel Christmas/ru/bg_login.png", png(1)},
      {"theme/VXOstrel Christmas/en/bg_login.png", png(2)},
      {"theme/VXOstrel Christmas/shared/bg.png", png(3)},
      {"theme/VXOstrel/ru/bg_login.png", png(10)},
      {"theme/VXOstrel/ru/bg.png", png(11)},
      {"theme/VXOstrel/ru/button_start.png", png(12)},
      {"theme/VXOstrel/shared/button_start.png", png(13)},
      {"theme/VXOstrel/shared/bg.png", png(14)},
  };
}

// Decodes as PNG and counts the calls; the pause widens any window a race would need.
struct CountingDecoder {
  // Shared because a Decoder is copied into each Theme, and all copies must add to one count.
  // Atomic so that the count stays exact even if a broken cache lock let two decodings overlap.
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::chrono::milliseconds pause{0};

  Theme::Decoder decoder() const {
    return [calls = calls, pause = pause](std::string_view data) {
      // Counted before decoding, so a failed attempt counts too.
      ++*calls;
      std::this_thread::sleep_for(pause);
      return gfx::DecodePNG(data);
    };
  }
};

TEST(Image, ChildArtFirstLanguageBeforeShared) {
  CountingDecoder counter;
  auto theme = New(assets::FS::FromFiles(christmasTree()), "VXOstrel Christmas", "ru", counter.decoder());
  ASSERT_TRUE(theme) << theme.error().Message();
  EXPECT_EQ(theme->Name(), "VXOstrel Christmas");
  EXPECT_EQ(theme->Chain(), (std::vector<std::string>{"VXOstrel Christmas", "VXOstrel"}));

  struct Case {
    const char* name;
    uint8_t level;
  } cases[] = {
      {"bg_login", 1},      // the Christmas theme's own Russian art
      {"bg", 3},            // its shared art wins over the parent's Russian art
      {"button_start", 12}, // two misses, then the parent's Russian art before its shared
  };
  for (const Case& c : cases) {
    auto img = theme->Image(c.name);
    ASSERT_TRUE(img) << c.name << ": " << img.error().Message();
    EXPECT_EQ((*img)->Bounds, gfx::Rect::XYWH(0, 0, 1, 1)) << c.name;
    EXPECT_EQ((*img)->At(0, 0), (gfx::Color{c.level, c.level, c.level, 255})) << c.name;
  }
  // Three names, three decodings: the two missing candidates ahead of button_start cost file reads
  // but never reach the decoder.
  EXPECT_EQ(*counter.calls, 3);

  // Kept: the same image again without decoding.
  auto again = theme->Image("bg_login");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->At(0, 0).R, 1);
  EXPECT_EQ(*counter.calls, 3);

  // Another language is another value with its own cache.
  Theme english = theme->ForLanguage("en");
  EXPECT_EQ(english.Chain(), theme->Chain());
  EXPECT_EQ(english.Language(), "en");
  auto login = english.Image("bg_login");
  ASSERT_TRUE(login) << login.error().Message();
  EXPECT_EQ((*login)->At(0, 0).R, 2);
  ASSERT_TRUE(english.Image("bg"));
  // The three from before plus two: "bg" is the same shared file in both languages, yet the new
  // cache starts empty and decodes it again.
  EXPECT_EQ(*counter.calls, 5);
}

TEST(Image, MissingImageListsEveryCandidate) {
  CountingDecoder counter;
  auto theme = New(assets::FS::FromFiles(christmasTree()), "VXOstrel Christmas", "ru", counter.decoder());
  ASSERT_TRUE(theme) << theme.error().Message();
  const std::string want =
      R"(theme: no image named "button_ok_disabled" for theme "VXOstrel Christmas" and language "ru"; looked for )"
      "theme/VXOstrel Christmas/ru/button_ok_disabled.png, theme/VXOstrel Christmas/shared/button_ok_disabled.png, "
      "theme/VXOstrel/ru/button_ok_disabled.png, theme/VXOstrel/shared/button_ok_disabled.png";
  // The second round shows that a miss leaves nothing behind: the search runs again and gives the
  // same message and cause.
  for (int i = 0; i < 2; ++i) {
    auto img = theme->Image("button_ok_disabled");
    ASSERT_FALSE(img);
    EXPECT_EQ(img.error().Message(), want);
    EXPECT_TRUE(Is(img.error(), kNoImage));
  }
  EXPECT_EQ(*counter.calls, 0);
}

TEST(Image, DamagedFileEndsTheSearch) {
  Files files = christmasTree();
  // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes in all, so 30 bytes
  // end inside the header's checksum.
  files["theme/VXOstrel Christmas/shared/button_start.png"] = png(20).substr(0, 30);  // truncated
  // A file below flag.png makes flag.png itself a folder. Reading it fails with something other
  // than "not found", which ends the search before any decoding.
  files["theme/VXOstrel Christmas/ru/flag.png/x"] = "a folder where a picture belongs";
  CountingDecoder counter;
  auto theme = New(assets::FS::FromFiles(files), "VXOstrel Christmas", "ru", counter.decoder());
  ASSERT_TRUE(theme) << theme.error().Message();

  // The parent's good button_start is not tried: a broken picture is reported, not hidden.
  auto img = theme->Image("button_start");
  ASSERT_FALSE(img);
  const std::string prefix = R"(theme: loading "theme/VXOstrel Christmas/shared/button_start.png": png: )";
  EXPECT_TRUE(img.error().Message().starts_with(prefix)) << img.error().Message();
  EXPECT_FALSE(Is(img.error(), kNoImage));  // damaged is not missing
  EXPECT_EQ(*counter.calls, 1);

  auto flag = theme->Image("flag");
  ASSERT_FALSE(flag);
  EXPECT_EQ(flag.error().Message(),
            R"(theme: loading "theme/VXOstrel Christmas/ru/flag.png": read theme/VXOstrel Christmas/ru/flag.png: )"
            "is a directory");
}

TEST(Image, FailuresAreNotKept) {
  // The first decoding fails, later ones succeed: a kept failure would fail again.
  auto calls = std::make_shared<int>(0);
  // The count is read before it is raised, so only call 0 fails. A plain int is enough because
  // this test uses one thread.
  Theme::Decoder flaky = [calls](std::string_view data) -> Result<gfx::RGBA> {
    if ((*calls)++ == 0) return Fail(Error("png: read error"));
    return gfx::DecodePNG(data);
  };
  auto theme = New(assets::FS::FromFiles(christmasTree()), "VXOstrel Christmas", "ru", flaky);
  ASSERT_TRUE(theme) << theme.error().Message();
  auto first = theme->Image("bg");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().Message(), R"(theme: loading "theme/VXOstrel Christmas/shared/bg.png": png: read error)");
  auto second = theme->Image("bg");
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_EQ((*second)->At(0, 0).R, 3);
  EXPECT_EQ(*calls, 2);
}

TEST(Image, SimultaneousRequestsDecodeOnce) {
  CountingDecoder counter{.pause = std::chrono::milliseconds(100)};
  auto theme = New(assets::FS::FromFiles(christmasTree()), "VXOstrel Christmas", "ru", counter.decoder());
  ASSERT_TRUE(theme) << theme.error().Message();

  constexpr int kThreads = 2;
  vxo::testing::StartGate start(kThreads);
  Theme::ImagePtr got[kThreads];
  {
    // Each jthread joins when the vector is destroyed, so the inner block must close before got is
    // read. Every thread writes only its own slot, and a failed request leaves that slot null for
    // the check below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.ArriveAndWait();
        auto img = theme->Image("button_start");
        if (img) got[i] = *img;
      });
    }
  }
  ASSERT_TRUE(got[0] && got[1]);
  // Compares the pointers, not the pixels: two separate decodings of the same file would differ
  // here.
  EXPECT_EQ(got[0], got[1]);  // one decoded image, shared
  EXPECT_EQ(*counter.calls, 1);
}

TEST(Image, NewNeedsATheme) {
  auto fsys = assets::FS::FromFiles(christmasTree());
  auto none = New(fsys, "", "ru");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), R"(theme: there is no theme named "")");
  auto missing = New(fsys, "Summer", "ru");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), R"(theme: there is no theme named "Summer")");

  // The default decoder reads PNG.
  auto theme = New(fsys, "VXOstrel", "ru");
  ASSERT_TRUE(theme) << theme.error().Message();
  auto bg = theme->Image("bg");
  ASSERT_TRUE(bg) << bg.error().Message();
  // Worn directly, the parent theme follows the same order: its Russian art, level 11, comes
  // before its shared level 14.
  EXPECT_EQ((*bg)->At(0, 0).R, 11);
}

}  // namespace
}  // namespace vxo::ui::theme
