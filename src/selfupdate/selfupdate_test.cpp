/*
 * Exercises the update steps against a local HTTPS server, with small shell scripts standing as
 * the executables. The SelfUpdate fixture signs file lists with a fresh key and hands the client
 * the matching public key, so FetchTarget is tested through real signed lists. The Install tests
 * skip the lists and build a Target by hand, which lets the served bytes differ from the published
 * size and hash. The Relaunch test really starts a script and reads back what it wrote.
 */
#include "selfupdate/selfupdate.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "hashutil/hashutil.h"
#include "netclient/test_client.h"
#include "signer.h"
#include "support/https_server.h"
#include "xz_encoder.h"

namespace vxo::selfupdate {
namespace {

using namespace std::chrono_literals;
using vxo::testing::ReadFile;
using vxo::testing::WriteFile;

const Context bg = Context::Background();

std::string sha512(std::string_view bytes) {
  hashutil::Hasher h;
  h.Write(bytes);
  return h.Sum();
}

std::string xz(std::string_view bytes) {
  std::string out;
  // The encoder hands its output to this callback piece by piece. It holds a reference to `out`,
  // which is therefore declared before the encoder.
  auto enc = publish::XzEncoder::Create([&](std::string_view c) -> vxo::Result<void> {
    out += c;
    return {};
  });
  EXPECT_TRUE(enc.has_value());
  EXPECT_TRUE(enc->Write(bytes).has_value());
  // Without Finish the stream would lack its end, and the result would not be a complete xz file.
  EXPECT_TRUE(enc->Finish().has_value());
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  // Masks off the file type and keeps the permission bits. A failed stat gives 0, so a comparison
  // with 0755 fails plainly.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A server publishing signed file lists, a client that trusts it, and a running
// launcher's executable in a folder of its own.
struct SelfUpdate : ::testing::Test, netclient::testing::Fixture {
  // Members are initialised in the order they are declared and base classes before them, so the
  // seed must stay above the client, which needs its public key, while `ca` and `dir` are ready
  // for the lines below.
  std::string seed = publish::GenerateSeed().value();
  vxo::testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<netclient::Client> client = Trusting(publish::PublicKeyOf(seed).value());
  std::string exe = dir / "bin/vxostrel-launcher";
  const std::string oldBuild = "#!/bin/sh\necho old build\n";
  // The padding brings the build to 25 + 100000 = 100025 bytes, so a cut at 1000 bytes is a
  // genuine partial download; to the shell it is one long comment.
  const std::string newBuild = "#!/bin/sh\necho new build\n" + std::string(100000, '#');
  // Numbers the served builds so that targets made within one test do not overwrite each other's
  // path.
  int builds = 0;

  SelfUpdate() {
    WriteFile(exe, oldBuild);
    ::chmod(exe.c_str(), 0755);
  }

  // The file list of `files` (path, size, hash, sources as JSON) at `path`, signed.
  std::string publishList(const std::string& path, const std::string& files) {
    const std::string doc = R"({"files_list":[)" + files + "]}";
    server.Serve(path, {.body = doc});
    // The signature covers the exact bytes of `doc` and is served beside the list as hex text with
    // a line end. Changing the document after this point would break the match.
    server.Serve(path + ".sig", {.body = publish::Hex(publish::Sign(seed, doc).value()) + "\n"});
    return server.URL(path);
  }
  // The values go into the JSON unescaped, so pass plain names only. The source lies under
  // ".invalid", a domain reserved never to resolve: these lists are for reading, not for
  // downloading a build.
  static std::string fileJSON(const std::string& path, int64_t size, const std::string& hash) {
    return R"({"path":")" + path + R"(","size":)" + std::to_string(size) + R"(,"hash":[{"type":"SHA-512","value":")" +
           hash + R"("}],"sources":[{"url":"https://u.invalid/)" + path + R"("}]})";
  }
  // Another `type` gives a manifest without an updater entry, and a test may clear Release
  // afterwards to make the version unreleased.
  manifest::Manifest launcherManifest(const std::string& listURL, const std::string& type = "updater") {
    return {.Entries = {{.Type = type, .Selectable = false, .SelectableName = "",
                         .Versions = {{.Name = "4.1.0", .URL = listURL, .Release = "live"}}}},
            .Issued = ""};
  }
  // The target serving `served` as the published `published` bytes.
  Target target(const std::string& served, const std::string& published, const std::string& type = "") {
    const std::string path = "/build" + std::to_string(++builds);
    server.Serve(path, {.body = served, .contentType = "application/octet-stream"});
    // Size and hash describe the published bytes, not the served ones. For an xz source they
    // therefore describe the unpacked build, and for a damaged one they are what Install must find
    // broken.
    manifest::File f{.Path = "vxostrel-launcher",
                     .Size = static_cast<int64_t>(published.size()),
                     .Hashes = {{"SHA-512", sha512(published)}},
                     .Sources = {{.URL = server.URL(path), .Size = 0, .Type = type}}};
    return {.Version = "4.1.0", .File = f};
  }
};

TEST_F(SelfUpdate, FindsTheOneFileOfTheUpdaterEntry) {
  // No build is downloaded in this test, so the size 5 and the hash "AB" need not fit any real
  // file.
  const std::string one = publishList("/one.json", fileJSON("vxostrel-launcher", 5, "AB"));
  auto t = FetchTarget(bg, *client, launcherManifest(one), false, 5s);
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_EQ(t->Version, "4.1.0");
  EXPECT_EQ(t->File.Size, 5);
  EXPECT_TRUE(t->NeedsUpdate("CD"));
  EXPECT_FALSE(t->NeedsUpdate("AB"));

  const std::string two =
      publishList("/two.json", fileJSON("vxostrel-launcher", 5, "AB") + "," + fileJSON("other", 6, "CD"));
  struct Case {
    manifest::Manifest m;
    std::string error;
  };
  manifest::Manifest unreleased = launcherManifest(one);
  // The entry itself stays, so the lookup gets past the missing-entry error and stops at the
  // missing version.
  unreleased.Entries[0].Versions[0].Release = "";
  const Case cases[] = {
      {launcherManifest(one, "english"), "selfupdate: the manifest has no updater entry"},
      {unreleased, "selfupdate: the updater entry has no released version"},
      {launcherManifest(two), "selfupdate: the updater's file list must contain exactly one file: got 2"},
      {launcherManifest(server.URL("/missing.json")), "selfupdate: fetching the file list: "},
  };
  for (const Case& c : cases) {
    auto r = FetchTarget(bg, *client, c.m, false, 5s);
    ASSERT_FALSE(r) << c.error;
    // Compares only the beginning, because the fetch error goes on with the cause reported by the
    // client.
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << r.error().Message();
  }
}

// Plain and xz sources: the executable is the new build, executable, and the running
// build keeps the ".old" name, replacing an ".old" left from before.
TEST_F(SelfUpdate, InstallSwapsInTheCheckedBuild) {
  for (const std::string type : {"", "XZ"}) {
    // The first pass leaves the new build here, so the second must start again from the old one.
    WriteFile(exe, oldBuild);
    WriteFile(exe + ".old", "a build replaced long ago");
    // With "XZ" the server sends packed bytes while the target still promises the plain build, so
    // the checks must apply to the unpacked result.
    auto old = Install(bg, *client, exe, target(type.empty() ? newBuild : xz(newBuild), newBuild, type));
    ASSERT_TRUE(old) << type << ": " << old.error().Message();
    EXPECT_EQ(*old, exe + ".old");
    EXPECT_EQ(ReadFile(exe), newBuild) << type;
    EXPECT_EQ(modeOf(exe), 0755u) << type;
    EXPECT_EQ(ReadFile(exe + ".old"), oldBuild) << type;
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << type;
  }
}

// Whatever goes wrong before the swap, the running executable is untouched and no
// ".new" file stays.
TEST_F(SelfUpdate, FailedInstallLeavesTheRunningBuild) {
  struct Case {
    const char* what;
    Target t;
    std::string error;
  };
  Target noSource = target(newBuild, newBuild);
  noSource.File.Sources.clear();
  // Each case gets as far as a different check: 1000 bytes fail on size, the row of "x" has the
  // right size and fails only on its hash, and the "xz" source serves exactly the published bytes,
  // so only the unpacking can fail.
  const Case cases[] = {
      {"shorter than published", target(newBuild.substr(0, 1000), newBuild),
       "selfupdate: downloaded 1000 bytes, expected " + std::to_string(newBuild.size())},
      {"other bytes", target(std::string(newBuild.size(), 'x'), newBuild),
       "selfupdate: the downloaded executable failed its hash check"},
      {"not xz", target(newBuild, newBuild, "xz"), "selfupdate: downloading: "},
      {"no source", noSource, "selfupdate: the target file has no download source"},
  };
  for (const Case& c : cases) {
    auto r = Install(bg, *client, exe, c.t);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.what << ": " << r.error().Message();
    // Checked after every case, since all of them share one executable and a damaged one would
    // spoil the next.
    EXPECT_EQ(ReadFile(exe), oldBuild) << c.what;
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << c.what;
  }

  // The running executable cannot get its second name (here: it is a folder).
  std::filesystem::create_directories(dir / "odd/launcher");
  // The download itself is good here, so the failure comes from the swap, with a finished ".new"
  // that has to be removed again.
  auto aside = Install(bg, *client, dir / "odd/launcher", target(newBuild, newBuild));
  ASSERT_FALSE(aside);
  EXPECT_TRUE(aside.error().Message().starts_with("selfupdate: could not move the running executable aside: "))
      << aside.error().Message();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "odd/launcher"));
  EXPECT_FALSE(std::filesystem::exists(dir / "odd/launcher.new"));
}

TEST(SelfUpdateArgs, FlagsDoNotPileUp) {
  // Arguments that merely resemble the two flags survive, and the order of the rest is kept.
  EXPECT_EQ(FilterSelfUpdateArgs({"--NoSelfUpdate", "--Theme=X", "--CleanupOld=/a/b.old", "--NoSelfUpdate=false",
                                  "--CleanupOld", "x"}),
            (std::vector<std::string>{"--Theme=X", "--NoSelfUpdate=false", "--CleanupOld", "x"}));
}

// The new build starts in its folder with the other arguments first, then the two flags.
TEST_F(SelfUpdate, RelaunchStartsTheNewBuildWithBothFlags) {
  // The script writes its folder first, then the arguments to a temporary name that it renames.
  // Once ".args" exists, both files are therefore complete and the wait below cannot catch half a
  // file.
  WriteFile(exe, "#!/bin/sh\npwd > \"$0.cwd\"\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  // Both flags are already among the arguments, as after an earlier update; each must come out
  // once, with the new path.
  ASSERT_TRUE(Relaunch(exe, exe + ".old", {"--CleanupOld=/earlier.old", "--Theme=X", "--NoSelfUpdate"}).has_value());
  // Relaunch does not wait for the child, so this polls for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !std::filesystem::exists(exe + ".args"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ReadFile(exe + ".args"), "--Theme=X\n--NoSelfUpdate\n--CleanupOld=" + exe + ".old\n");
  EXPECT_EQ(ReadFile(exe + ".cwd"), (dir / "bin") + "\n");

  // The folder exists and the file does not, so the start itself is what fails.
  auto missing = Relaunch(dir / "nothing", "", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("selfupdate: starting the updated launcher: "));
}

TEST_F(SelfUpdate, CleanupOldDeletesOrGivesUp) {
  // An empty path and an absent file both return without a retry.
  CleanupOld("");
  CleanupOld(dir / "absent.old");
  WriteFile(exe + ".old", oldBuild);
  CleanupOld(exe + ".old");
  EXPECT_FALSE(std::filesystem::exists(exe + ".old"));
  // Something that cannot be deleted as a file: ten tries, about 2 s, and no error.
  std::filesystem::create_directories(dir / "stuck.old");
  const auto start = std::chrono::steady_clock::now();
  CleanupOld(dir / "stuck.old");
  // Ten tries have nine pauses between them, 9 × 200 = 1800 ms, so the bound holds whether or not
  // a pause follows the last try.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
  EXPECT_TRUE(std::filesystem::exists(dir / "stuck.old"));
}

}  // namespace
}  // namespace vxo::selfupdate
