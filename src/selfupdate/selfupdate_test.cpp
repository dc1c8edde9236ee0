#include "selfupdate/selfupdate.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "hashutil/hashutil.h"
#include "netclient/test_client.h"
#include "selfupdate/executable.h"
#include "selfupdate/linux/swap_faults.h"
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
  auto enc = publish::XzEncoder::Create([&](std::string_view c) -> vxo::Result<void> {
    out += c;
    return {};
  });
  EXPECT_TRUE(enc.has_value());
  EXPECT_TRUE(enc->Write(bytes).has_value());
  EXPECT_TRUE(enc->Finish().has_value());
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// A server publishing signed file lists, a client that trusts it, and a running
// launcher's executable in a folder of its own.
struct SelfUpdate : ::testing::Test, netclient::testing::Fixture {
  std::string seed = publish::GenerateSeed().value();
  vxo::testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<netclient::Client> client = Trusting(publish::PublicKeyOf(seed).value());
  std::string exe = dir / "bin/vxostrel-launcher";
  const std::string oldBuild = "#!/bin/sh\necho old build\n";
  const std::string newBuild = "#!/bin/sh\necho new build\n" + std::string(100000, '#');
  int builds = 0;

  SelfUpdate() {
    WriteFile(exe, oldBuild);
    ::chmod(exe.c_str(), 0755);
  }

  // The file list of `files` (path, size, hash, sources as JSON) at `path`, signed; with
  // `members` (such as "type" and "version") before them.
  std::string publishList(const std::string& path, const std::string& files, const std::string& members = "") {
    const std::string doc = "{" + members + R"("files_list":[)" + files + "]}";
    server.Serve(path, {.body = doc});
    server.Serve(path + ".sig", {.body = publish::Hex(publish::Sign(seed, doc).value()) + "\n"});
    return server.URL(path);
  }
  static std::string fileJSON(const std::string& path, int64_t size, const std::string& hash) {
    return R"({"path":")" + path + R"(","size":)" + std::to_string(size) + R"(,"hash":[{"type":"SHA-512","value":")" +
           hash + R"("}],"sources":[{"url":"https://u.invalid/)" + path + R"("}]})";
  }
  manifest::Manifest launcherManifest(const std::string& listURL, const std::string& type = "updater") {
    return {.Entries = {{.Type = type, .Selectable = false, .SelectableName = "",
                         .Versions = {{.Name = "4.1.0", .URL = listURL, .Release = "live"}}}},
            .Issued = ""};
  }
  // The target serving `served` as the published `published` bytes.
  Target target(const std::string& served, const std::string& published, const std::string& type = "") {
    const std::string path = "/build" + std::to_string(++builds);
    server.Serve(path, {.body = served, .contentType = "application/octet-stream"});
    manifest::File f{.Path = "vxostrel-launcher",
                     .Size = static_cast<int64_t>(published.size()),
                     .Hashes = {{"SHA-512", sha512(published)}},
                     .Sources = {{.URL = server.URL(path), .Size = 0, .Type = type}}};
    return {.Version = "4.1.0", .File = f};
  }
};

TEST_F(SelfUpdate, FindsTheOneFileOfTheUpdaterEntry) {
  const std::string ab = std::string(64, 'A') + std::string(64, 'B'), cd = std::string(64, 'C') + std::string(64, 'D');
  const std::string one = publishList("/one.json", fileJSON("vxostrel-launcher", 5, ab));
  auto t = FetchTarget(bg, *client, launcherManifest(one), false, 5s);
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_EQ(t->Version, "4.1.0");
  EXPECT_EQ(t->File.Size, 5);
  EXPECT_TRUE(t->NeedsUpdate(cd));
  EXPECT_FALSE(t->NeedsUpdate(ab));

  const std::string two =
      publishList("/two.json", fileJSON("vxostrel-launcher", 5, ab) + "," + fileJSON("other", 6, cd));
  struct Case {
    manifest::Manifest m;
    std::string error;
  };
  manifest::Manifest unreleased = launcherManifest(one);
  unreleased.Entries[0].Versions[0].Release = "";
  // A correctly signed list of another entry or version cannot stand in for this one.
  const std::string file = fileJSON("vxostrel-launcher", 5, ab);
  const std::string english = publishList("/english.json", file, R"("type":"english","version":"4.1.0",)");
  const std::string older = publishList("/older.json", file, R"("type":"updater","version":"4.0.0",)");
  const Case cases[] = {
      {launcherManifest(english),
       "selfupdate: fetching the file list: " + english + R"(: the file list is for type "english", not "updater")"},
      {launcherManifest(older),
       "selfupdate: fetching the file list: " + older + ": the file list is for version 4.0.0, not 4.1.0"},
      {launcherManifest(one, "english"), "selfupdate: the manifest has no updater entry"},
      {unreleased, "selfupdate: the updater entry has no released version"},
      {launcherManifest(two), "selfupdate: the updater's file list must contain exactly one file: got 2"},
      {launcherManifest(server.URL("/missing.json")), "selfupdate: fetching the file list: "},
  };
  for (const Case& c : cases) {
    auto r = FetchTarget(bg, *client, c.m, false, 5s);
    ASSERT_FALSE(r) << c.error;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << r.error().Message();
  }
  // The list that names its own entry (in any letter case) and version is taken.
  const std::string named = publishList("/named.json", file, R"("type":"Updater","version":"4.1.0",)");
  auto ok = FetchTarget(bg, *client, launcherManifest(named), false, 5s);
  EXPECT_TRUE(ok) << ok.error().Message();
}

// Plain and xz sources: the executable is the new build, executable, and the running
// build keeps the ".old" name, replacing an ".old" left from before.
TEST_F(SelfUpdate, InstallSwapsInTheCheckedBuild) {
  for (const std::string type : {"", "XZ"}) {
    WriteFile(exe, oldBuild);
    WriteFile(exe + ".old", "a build replaced long ago");
    auto old = Install(bg, *client, exe, target(type.empty() ? newBuild : xz(newBuild), newBuild, type));
    ASSERT_TRUE(old) << type << ": " << old.error().Message();
    EXPECT_EQ(*old, exe + ".old");
    EXPECT_EQ(ReadFile(exe), newBuild) << type;
    EXPECT_EQ(modeOf(exe), 0755u) << type;
    EXPECT_EQ(ReadFile(exe + ".old"), oldBuild) << type;
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << type;
  }
  const std::string swapped = "swapped in the new launcher build path=" + exe + R"( swap="hard link")";
  EXPECT_EQ(netclient::testing::Count(Log(), swapped), 2) << Log();
}

// Whatever goes wrong before the swap, the running executable is untouched and no
// ".new" file stays.
TEST_F(SelfUpdate, FailedInstallLeavesTheRunningBuild) {
  struct Case {
    const char* what;
    Target t;
    std::string error;
    std::string also = "";  // further in the message
  };
  Target noSource = target(newBuild, newBuild);
  noSource.File.Sources.clear();
  // A complete xz build, then a body that goes on: the transfer stops at the published
  // size of the source, or without one at what xz can add to the file.
  const std::string packed = xz(newBuild);
  const int64_t xzRoom = static_cast<int64_t>(newBuild.size() + newBuild.size() / 64 + 65536);
  Target endless = target(packed + std::string(1 << 20, '\0'), newBuild, "xz");
  Target padded = target(packed + std::string(4096, '\0'), newBuild, "xz");
  padded.File.Sources[0].Size = static_cast<int64_t>(packed.size());
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random() % 251 + 3);  // never "#!" or the ELF magic
  const Case cases[] = {
      {"xz, then an endless body", endless, "selfupdate: downloading: ",
       "the server sent more than the expected " + std::to_string(xzRoom) + " bytes"},
      {"xz, then more than its published size", padded, "selfupdate: downloading: ",
       "the server sent more than the expected " + std::to_string(packed.size()) + " bytes"},
      {"signed, but not a program", target(noise, noise),
       "selfupdate: the downloaded build cannot run on this machine: "
       R"(it is neither an ELF executable nor a "#!" script)"},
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
    EXPECT_NE(r.error().Message().find(c.also), std::string::npos) << c.what << ": " << r.error().Message();
    EXPECT_EQ(ReadFile(exe), oldBuild) << c.what;
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << c.what;
    EXPECT_FALSE(std::filesystem::exists(exe + ".old")) << c.what;
  }

  // Small xz that grows without end: writing stops at the published size, long before
  // the stream's end.
  const std::string bomb(20 << 20, 'x');
  auto big = Install(bg, *client, exe, target(xz(bomb), newBuild, "xz"));
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().Message().starts_with("selfupdate: downloaded ")) << big.error().Message();
  EXPECT_EQ(big.error().Message().find(std::to_string(bomb.size())), std::string::npos) << big.error().Message();
  EXPECT_EQ(ReadFile(exe), oldBuild);
  EXPECT_FALSE(std::filesystem::exists(exe + ".new"));

  // The running executable cannot get its second name (here: it is a folder).
  std::filesystem::create_directories(dir / "odd/launcher");
  auto aside = Install(bg, *client, dir / "odd/launcher", target(newBuild, newBuild));
  ASSERT_FALSE(aside);
  EXPECT_TRUE(aside.error().Message().starts_with("selfupdate: could not move the running executable aside: "))
      << aside.error().Message();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "odd/launcher"));
  EXPECT_FALSE(std::filesystem::exists(dir / "odd/launcher.new"));
}

// Faults in the swap for one scope.
struct SwapFaults {
  SwapFaults(int link, int install) { testing::FailSwap(link, install); }
  ~SwapFaults() { testing::FailSwap(0, 0); }
};

// Where the file system keeps no second names (vfat, exFAT, some network mounts) the
// running build is renamed aside, and put back when the new one cannot follow it.
TEST_F(SelfUpdate, WithoutHardLinksTheRunningBuildIsRenamedAside) {
  for (const int err : {EPERM, EXDEV, EOPNOTSUPP}) {
    SwapFaults faults(err, 0);
    WriteFile(exe, oldBuild);
    auto old = Install(bg, *client, exe, target(newBuild, newBuild));
    ASSERT_TRUE(old) << err << ": " << old.error().Message();
    EXPECT_EQ(*old, exe + ".old");
    EXPECT_EQ(ReadFile(exe), newBuild) << err;
    EXPECT_EQ(modeOf(exe), 0755u) << err;
    EXPECT_EQ(ReadFile(exe + ".old"), oldBuild) << err;
    EXPECT_FALSE(std::filesystem::exists(exe + ".new")) << err;
  }
  const std::string log = Log();
  EXPECT_EQ(netclient::testing::Count(log, "the file system cannot give the running build a second name; renaming "
                                           "it aside instead path=" + exe + " error=\"link: "),
            3)
      << log;
  EXPECT_EQ(netclient::testing::Count(log, "swapped in the new launcher build path=" + exe + " swap=rename"), 3) << log;

  // The new build cannot take the path: either way the running build is at the path
  // afterwards, with no second name; the new file stays for the next attempt.
  for (const int link : {EPERM, 0}) {
    SwapFaults faults(link, EACCES);
    WriteFile(exe, oldBuild);
    (void)std::filesystem::remove(exe + ".old");
    auto r = Install(bg, *client, exe, target(newBuild, newBuild));
    ASSERT_FALSE(r) << link;
    EXPECT_TRUE(r.error().Message().starts_with("selfupdate: could not install the downloaded executable: rename: "))
        << link << ": " << r.error().Message();
    EXPECT_EQ(ReadFile(exe), oldBuild) << link;
    EXPECT_FALSE(std::filesystem::exists(exe + ".old")) << link;
    EXPECT_TRUE(std::filesystem::exists(exe + ".new")) << link;
  }
}

// The first bytes of a build say whether this machine starts it.
TEST(SelfUpdateRunnable, HeaderRule) {
  auto elf = [](uint8_t fileClass, uint8_t order, uint16_t machine, uint16_t type = 3) {
    std::string h(64, '\0');
    h.replace(0, 4, "\x7f" "ELF");
    h[4] = static_cast<char>(fileClass);
    h[5] = static_cast<char>(order);
    h[order == 1 ? 16 : 17] = static_cast<char>(type);
    h[order == 1 ? 18 : 19] = static_cast<char>(machine & 0xff);
    h[order == 1 ? 19 : 18] = static_cast<char>(machine >> 8);
    return h;
  };
  const ELFMachine x64{.fileClass = 2, .byteOrder = 1, .machine = 62};
  const ELFMachine s390{.fileClass = 2, .byteOrder = 2, .machine = 22};
  struct Case {
    std::string header;
    ELFMachine want;
    std::string error;  // empty: accepted
  } cases[] = {
      {elf(2, 1, 62), x64, ""},
      {elf(2, 2, 22), s390, ""},  // the machine type is read in the file's byte order
      {elf(2, 1, 62, 2), x64, ""},
      {elf(2, 1, 62, 1), x64, "it is an ELF file of type 1, not an executable (type 2 or 3)"},
      {elf(2, 1, 62, 4), x64, "it is an ELF file of type 4, not an executable (type 2 or 3)"},
      {elf(1, 1, 62), x64, "it is a 32-bit ELF executable; this machine runs 64-bit ones"},
      {elf(2, 2, 62), x64, "it is a big-endian ELF executable; this machine runs little-endian ones"},
      {elf(2, 1, 183), x64, "it is an ELF executable for machine type 183; this machine runs type 62"},
      {elf(2, 1, 62 << 8), x64, "it is an ELF executable for machine type 15872; this machine runs type 62"},
      {"\x7f" "ELF\x02\x01", x64, "its ELF header is cut short"},
      {"MZ\x90", x64, "it is not an ELF file"},
  };
  for (const Case& c : cases) {
    auto r = CheckELF(c.header, c.want);
    EXPECT_EQ(r ? "" : r.error().Message(), c.error) << c.error;
  }

  // This system starts scripts and its own kind of executable, such as this test.
  std::string own = ReadFile("/proc/self/exe").substr(0, kHeaderBytes);
  for (const std::string& header : {own, std::string("#!/bin/sh\n"), std::string("#!")}) {
    auto r = CheckRunnable(header);
    EXPECT_TRUE(r) << r.error().Message();
  }
  for (const std::string& header :
       {std::string("MZ\x90"), std::string(), std::string("#"), std::string(" #!/bin/sh")}) {
    auto r = CheckRunnable(header);
    ASSERT_FALSE(r) << header;
    EXPECT_EQ(r.error().Message(), R"(it is neither an ELF executable nor a "#!" script)");
  }
  std::string other = own;
  other[18] = static_cast<char>(other[18] ^ 0x40);
  EXPECT_FALSE(CheckRunnable(other));
}

TEST(SelfUpdateArgs, FlagsDoNotPileUp) {
  EXPECT_EQ(FilterSelfUpdateArgs({"--NoSelfUpdate", "--Theme=X", "--CleanupOld=/a/b.old", "--NoSelfUpdate=false",
                                  "--CleanupOld", "x"}),
            (std::vector<std::string>{"--Theme=X", "--NoSelfUpdate=false", "--CleanupOld", "x"}));
}

// The new build starts in its folder with the other arguments first, then the two flags.
TEST_F(SelfUpdate, RelaunchStartsTheNewBuildWithBothFlags) {
  WriteFile(exe, "#!/bin/sh\npwd > \"$0.cwd\"\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  ASSERT_TRUE(Relaunch(exe, exe + ".old", {"--CleanupOld=/earlier.old", "--Theme=X", "--NoSelfUpdate"}).has_value());
  for (int i = 0; i < 500 && !std::filesystem::exists(exe + ".args"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ReadFile(exe + ".args"), "--Theme=X\n--NoSelfUpdate\n--CleanupOld=" + exe + ".old\n");
  EXPECT_EQ(ReadFile(exe + ".cwd"), (dir / "bin") + "\n");

  auto missing = Relaunch(dir / "nothing", "", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("selfupdate: starting the updated launcher: "));
}

TEST_F(SelfUpdate, CleanupOldDeletesOrGivesUp) {
  CleanupOld("");
  CleanupOld(dir / "absent.old");
  WriteFile(exe + ".old", oldBuild);
  CleanupOld(exe + ".old");
  EXPECT_FALSE(std::filesystem::exists(exe + ".old"));
  // Something that cannot be deleted as a file: ten tries, about 2 s, and no error.
  std::filesystem::create_directories(dir / "stuck.old");
  const auto start = std::chrono::steady_clock::now();
  CleanupOld(dir / "stuck.old");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
  EXPECT_TRUE(std::filesystem::exists(dir / "stuck.old"));
}

}  // namespace
}  // namespace vxo::selfupdate
