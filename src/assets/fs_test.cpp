/*
 * Checks file lookup through FS, both on the files built into the program and on small sets made
 * in memory. The first two tests read the shared instance from Embedded(), once for names that
 * must exist and once for names that must be refused. The third builds its own layers with
 * FromFiles, so it can state exact contents and sizes.
 */
#include "assets/fs.h"

#include <gtest/gtest.h>

namespace vxo::assets {
namespace {

TEST(EmbeddedFS, OpensNamesFromBothTrees) {
  const FS& fs = Embedded();
  auto props = fs.ReadFile("app.properties");
  ASSERT_TRUE(props) << props.error().Message();
  EXPECT_NE(props->find("ManifestURL="), std::string_view::npos);

  auto settings = fs.ReadFile("theme/settings.json");
  ASSERT_TRUE(settings) << settings.error().Message();
  EXPECT_NE(settings->find("\"theme\""), std::string_view::npos);

  // The root lists folders of both trees once.
  auto root = fs.ReadDir(".");
  ASSERT_TRUE(root);
  // These are counters, not flags: a folder listed once per tree would give 2 and fail.
  int themes = 0, langs = 0;
  for (const auto& e : *root) {
    themes += e.name == "theme" && e.isDir;
    langs += e.name == "lang" && e.isDir;
  }
  EXPECT_EQ(themes, 1);
  EXPECT_EQ(langs, 1);
}

TEST(EmbeddedFS, MissingAndInvalidNamesAreRecognisable) {
  const FS& fs = Embedded();
  auto missing = fs.ReadFile("lang/xx.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), kNotExist));
  EXPECT_EQ(missing.error().Message(), "open lang/xx.json: file does not exist");

  // In turn: empty, rooted, a ".." element, a doubled slash, a leading "." and a trailing slash.
  for (const char* bad : {"", "/app.properties", "lang/../app.properties", "lang//en.json", "./lang", "lang/"}) {
    auto r = fs.ReadFile(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(Is(r.error(), kInvalid)) << bad;
  }
  EXPECT_FALSE(fs.ReadFile("lang"));  // a folder is not a file
}

TEST(FS, OverlayStatReadDirAndSub) {
  auto first = FS::FromFiles({{"a/x.txt", "first"}, {"b.txt", "bb"}});
  auto second = FS::FromFiles({{"a/x.txt", "second"}, {"a/y/z.txt", "zzz"}, {"c.txt", ""}});
  FS fs = FS::Overlay(first, second);

  EXPECT_EQ(fs.ReadFile("a/x.txt").value(), "first");  // the first layer wins
  EXPECT_EQ(fs.ReadFile("a/y/z.txt").value(), "zzz");
  // An empty file still counts as present, with size 0.
  EXPECT_EQ(fs.Stat("c.txt").value().size, 0u);
  // No entry is named "a/y"; the folder follows from "a/y/z.txt".
  EXPECT_TRUE(fs.Stat("a/y").value().isDir);

  auto dir = fs.ReadDir("a");
  ASSERT_TRUE(dir);
  ASSERT_EQ(dir->size(), 2u);
  EXPECT_EQ((*dir)[0].name, "x.txt");
  // 5 is the length of "first"; the hidden "second" would give 6.
  EXPECT_EQ((*dir)[0].size, 5u);
  EXPECT_EQ((*dir)[1].name, "y");
  EXPECT_TRUE((*dir)[1].isDir);

  auto sub = fs.Sub("a");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->ReadFile("y/z.txt").value(), "zzz");
  EXPECT_EQ(sub->ReadDir(".").value().size(), 2u);
  EXPECT_TRUE(Is(fs.Sub("nope").error(), kNotExist));
  EXPECT_FALSE(fs.Sub("b.txt"));
  // Each layer stays usable by itself and sees nothing of the other.
  EXPECT_EQ(first.ReadFile("b.txt").value(), "bb");
  EXPECT_FALSE(second.ReadFile("b.txt"));
}

}  // namespace
}  // namespace vxo::assets
