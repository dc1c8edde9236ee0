/*
 * Checks how selectVersion picks an entry and one of its versions from the arguments and a
 * manifest built by hand, including the fallback and two errors.
 */
#include <gtest/gtest.h>

#include "main/entry.h"

namespace vxo::launcher {
namespace {

config::Config withArgs(std::vector<std::string> args) {
  return config::Load(args, assets::FS::FromFiles({{"app.properties", ""}}), "4.0.4").value();
}

TEST(SelectVersion, EntryAndTarget) {
  manifest::Manifest m;
  m.Entries = {{"english", false, "", {{"1", "https://u/1", "live"}}},
               {"russian", true, "", {{"2", "https://u/2", "live"}, {"3", "https://u/3", "test"}}},
               {"empty", true, "", {{"9", "https://u/9", ""}}}};
  auto chosen = selectVersion(withArgs({"--VersionType=ENGLISH"}), m);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->first.Type, "english");
  EXPECT_EQ(chosen->second.Name, "1");

  auto fallback = selectVersion(withArgs({"--VersionType=german"}), m);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->first.Type, "russian");  // the first selectable entry
  EXPECT_EQ(fallback->second.Name, "2");
  // No type is named, so the entry is again "russian", and the flag takes its test version over
  // the live one.
  EXPECT_EQ(selectVersion(withArgs({"--UseTestVersion"}), m)->second.Name, "3");

  // A type that matches is kept even when it has nothing to install, with no fallback to another
  // entry.
  EXPECT_EQ(selectVersion(withArgs({"--VersionType=empty"}), m).error().Message(),
            "entry \"empty\" has no released version");
  // "english" is unselectable already, so this leaves none to fall back on.
  m.Entries[1].Selectable = m.Entries[2].Selectable = false;
  EXPECT_EQ(selectVersion(withArgs({}), m).error().Message(), "the manifest offers nothing installable");
}

}  // namespace
}  // namespace vxo::launcher
