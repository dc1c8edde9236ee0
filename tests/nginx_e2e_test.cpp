// The launcher's main job end to end against a real web server: nginx serves a client
// published with vxostrel-publish over HTTPS, and the launcher program runs in console
// mode three times into one client folder: a fresh install, a full check that repairs
// damaged files, and an update to a second version that deletes, changes and adds files.
#include <filesystem>

#include <gtest/gtest.h>

#include "manifest/manifest.h"
#include "manifest/sign.h"
#include "support/nginx.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace vxo {
namespace {

using testing::Count;
using testing::Files;
using testing::ReadFile;
using testing::ReadTree;
using testing::WriteFile;
using testing::WriteTree;

const std::string kDemoKey = FIXTURES "/demo-signing.key";

// Some hundred files of mixed sizes in a few folders, the same for the same seed.
Files client(unsigned seed, int count) {
  Files files;
  uint64_t x = seed * 2654435761u + 1;
  auto next = [&x] { return x = x * 6364136223846793005u + 1442695040888963407u; };
  for (int i = 0; i < count; ++i) {
    std::string folder = i % 5 == 0 ? "" : "Data/part" + std::to_string(i % 3) + "/";
    size_t size = i % 17 == 0 ? 0 : next() % (i % 10 == 0 ? 200000 : 5000);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(i % 4 == 0 ? next() >> 56 : 'a' + i % 26);
    files[folder + "file" + std::to_string(i) + ".bin"] = content;
  }
  files["System/VX.exe"] = "the game, version " + std::to_string(seed);
  return files;
}

// What the launcher wrote beside the client's files (its log).
Files withoutLauncherFiles(Files tree) {
  std::erase_if(tree, [](const auto& kv) { return kv.first.starts_with("System/updater.log"); });
  return tree;
}

struct E2E : ::testing::Test {
  testing::TempDir dir;
  testing::TestCA ca;
  testing::Nginx nginx{dir / "site", ca.Issue({"127.0.0.1"})};
  std::string clientDir = dir / "client";

  void SetUp() override {
    ASSERT_TRUE(manifest::EmbeddedPublicKeyText().size() > 0);
    if (!ReadFile(FIXTURES "/demo-signing.pub").starts_with(manifest::EmbeddedPublicKeyText())) {
      GTEST_SKIP() << "this build trusts another publishing key";
    }
    ASSERT_EQ(nginx.error(), "");
    WriteFile(dir / "ca.pem", ca.CertPem());
  }

  void publish(const std::string& version, const Files& files, bool xz) {
    std::string src = dir / ("src-" + version);
    WriteTree(src, files);
    std::vector<std::string> args = {PUBLISH,     "files",      "--key",      kDemoKey,      "--client", src,
                                     "--out",     dir / "site", "--base-url", nginx.URL(""), "--type",   "live",
                                     "--version", version};
    if (xz) args.push_back("--xz");
    auto r = testing::Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The manifest: one selectable entry "live" with these version=release pairs.
  void manifest(const std::vector<std::pair<std::string, std::string>>& versions) {
    std::vector<std::string> args = {PUBLISH, "manifest", "--key", kDemoKey, "--out", dir / "site/manifest.json",
                                     "--entry", "live,selectable"};
    for (const auto& [v, release] : versions) {
      args.insert(args.end(), {"--version", "live=" + v + "=" + nginx.URL("/" + v + "/files_list.json") + "=" + release});
    }
    auto r = testing::Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  testing::RunResult launch(std::vector<std::string> extra) {
    std::vector<std::string> args = {LAUNCHER, "--Headless", "--SaveState", "--LaunchPath=" + clientDir,
                                     "--ManifestURL=" + nginx.URL("/manifest.json")};
    args.insert(args.end(), extra.begin(), extra.end());
    return testing::Run(args, {{"SSL_CERT_FILE", dir / "ca.pem"},
                      {"XDG_CACHE_HOME", dir / "cache"},
                      {"XDG_CONFIG_HOME", dir / "config"}});
  }
  // The published list of a version, as the launcher reads it.
  manifest::FileList published(const std::string& version) {
    auto list = manifest::ParseFileList(ReadFile(dir / ("site/" + version + "/files_list.json")));
    EXPECT_TRUE(list.has_value()) << list.error().Message();
    return list.value_or(manifest::FileList{});
  }
  // The client folder holds exactly the published files of `version`, with `files`' contents.
  void expectClient(const std::string& version, const Files& files) {
    Files tree = withoutLauncherFiles(ReadTree(clientDir));
    EXPECT_EQ(tree.size(), files.size());
    EXPECT_TRUE(tree == files) << "the client folder differs from version " << version;
    auto list = published(version);
    EXPECT_EQ(list.Files.size(), files.size());
    for (const manifest::File& f : list.Files) {
      auto it = tree.find(f.Path);
      ASSERT_NE(it, tree.end()) << f.Path;
      EXPECT_EQ(static_cast<int64_t>(it->second.size()), f.Size) << f.Path;
    }
  }
};

TEST_F(E2E, InstallRepairAndUpdateAgainstNginx) {
  Files v1 = client(1, 120);
  Files v2 = client(2, 100);  // changes most files, drops 20 (file100 to file119), keeps the folders
  v2.erase("Data/part1/file4.bin");
  v2["New/Folder/added.txt"] = "added in version 2";
  publish("1", v1, false);
  publish("2", v2, true);
  manifest({{"1", "live"}});

  auto install = launch({});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  EXPECT_NE(install.out.find("installing live version 1\n\n"), std::string::npos) << install.out;
  EXPECT_NE(install.out.find("checked 121, downloaded 121, deleted 0 in "), std::string::npos) << install.out;
  EXPECT_NE(install.out.find("recorded version 1 in the registry\n"), std::string::npos) << install.out;
  expectClient("1", v1);

  // Two damaged files: one changed in place, one cut short.
  WriteFile(clientDir + "/Data/part1/file1.bin", "damaged");
  std::filesystem::resize_file(clientDir + "/file10.bin", 10);
  auto repair = launch({"--FullCheck"});
  ASSERT_EQ(repair.exitCode, 0) << repair.out << repair.err;
  EXPECT_NE(repair.out.find("full check:       true\n"), std::string::npos) << repair.out;
  EXPECT_NE(repair.out.find("checked 121, downloaded 2, deleted 0 in "), std::string::npos) << repair.out;
  EXPECT_EQ(repair.out.find("recorded version"), std::string::npos) << "the version did not change";
  expectClient("1", v1);

  manifest({{"1", "old"}, {"2", "live"}});
  auto update = launch({});
  ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_NE(update.out.find("installing live version 2\n\n"), std::string::npos) << update.out;
  // Deleted: file100 to file119 and Data/part1/file4.bin. Every kept file differs
  // between the versions (the seed changes the content), except the empty ones.
  size_t same = 0;
  for (const auto& [path, content] : v2) same += v1.contains(path) && v1.at(path) == content;
  std::string counts = "checked " + std::to_string(v2.size() - same) + ", downloaded " +
                       std::to_string(v2.size() - same) + ", deleted 21 in ";
  EXPECT_NE(update.out.find(counts), std::string::npos) << counts << "\n" << update.out;
  EXPECT_NE(update.out.find("recorded version 2 in the registry\n"), std::string::npos) << update.out;
  expectClient("2", v2);
  EXPECT_FALSE(std::filesystem::exists(clientDir + "/Data/part1/file4.bin"));

  std::string log = ReadFile(clientDir + "/System/updater.log");
  EXPECT_EQ(Count(log, "update finished version=1"), 2) << log;
  EXPECT_EQ(Count(log, "update finished version=2"), 1) << log;
  EXPECT_EQ(Count(log, " ERROR: "), 0) << log;
  EXPECT_EQ(Count(nginx.Log(), "[error]"), 0) << nginx.Log();
}

}  // namespace
}  // namespace vxo
