#include "selfupdate/selfupdate.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "hashutil/hashutil.h"
#include "netclient/test_client.h"
#include "platform/files.h"
#include "platform/process.h"
#include "selfupdate/executable.h"
#include "selfupdate/swap_faults.h"
#include "signer.h"
#include "support/held_file.h"
#include "support/https_server.h"
#include "support/run.h"
#include "xz_encoder.h"
#include "zstd_encoder.h"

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

std::string zstd(std::string_view bytes) {
  std::string out;
  auto enc = publish::ZstdEncoder::Create(
      [&](std::string_view c) -> vxo::Result<void> {
        out += c;
        return {};
      },
      bytes.size());
  EXPECT_TRUE(enc.has_value());
  EXPECT_TRUE(enc->Write(bytes).has_value());
  EXPECT_TRUE(enc->Finish().has_value());
  return out;
}

#ifdef _WIN32
constexpr bool kWindows = true;
const std::string kExeName = "vxostrel-launcher.exe";
// What the launcher says of a download that is no program of this system.
const std::string kNotAProgram = "it is not a PE file";
#else
constexpr bool kWindows = false;
const std::string kExeName = "vxostrel-launcher";
const std::string kNotAProgram = R"(it is neither an ELF executable nor a "#!" script)";
#endif

// Whether the file is a program everyone may run (on Windows: every file; its name
// makes it one).
bool runnableMode(const std::string& path) {
#ifdef _WIN32
  return platform::Exists(path);
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0755;
#endif
}

bool exists(const std::string& path) { return platform::Exists(path); }

// The start of a program this system runs: the stand-in's own first bytes.
std::string runnableHeader() { return ReadFile(STAND_IN).substr(0, kHeaderBytes); }

// Waits up to 5 s for something to be at `path`.
bool appears(const std::string& path) {
  for (int i = 0; i < 500 && !exists(path); ++i) std::this_thread::sleep_for(10ms);
  return exists(path);
}

// The stand-in program copied to `path`, runnable there.
void putStandIn(const std::string& path) {
  WriteFile(path, ReadFile(STAND_IN));
#ifndef _WIN32
  ::chmod(path.c_str(), 0755);
#endif
}

// A server publishing signed file lists, a client that trusts it, and a running
// launcher's executable in a folder of its own.
struct SelfUpdate : ::testing::Test, netclient::testing::Fixture {
  std::string seed = publish::GenerateSeed().value();
  vxo::testing::HttpsServer server{ca.Issue({"127.0.0.1"})};
  std::unique_ptr<netclient::Client> client = Trusting(publish::PublicKeyOf(seed).value());
  std::string exe = dir / ("bin/" + kExeName);
  const std::string oldBuild = runnableHeader() + "old build";
  const std::string newBuild = runnableHeader() + "new build" + std::string(100000, '#');
  int builds = 0;

  SelfUpdate() { PutOld(); }

  void PutOld() {
    WriteFile(exe, oldBuild);
#ifndef _WIN32
    ::chmod(exe.c_str(), 0755);
#endif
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
                     .Hashes = {manifest::ParseDigest(sha512(published)).value()},
                     .Sources = {{.URL = server.URL(path), .Size = 0, .Kind = manifest::SourceKindOf(type)}}};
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

// Plain, xz and zstd sources: the executable is the new build, executable, and the
// running build keeps the ".old" name, replacing an ".old" left from before.
TEST_F(SelfUpdate, InstallSwapsInTheCheckedBuild) {
  for (const std::string type : {"", "XZ", "Zstd"}) {
    PutOld();
    WriteFile(exe + ".old", "a build replaced long ago");
    const std::string served = type.empty() ? newBuild : type == "XZ" ? xz(newBuild) : zstd(newBuild);
    auto old = Install(bg, *client, exe, target(served, newBuild, type));
    ASSERT_TRUE(old) << type << ": " << old.error().Message();
    EXPECT_EQ(*old, exe + ".old");
    EXPECT_EQ(ReadFile(exe), newBuild) << type;
    EXPECT_TRUE(runnableMode(exe)) << type;
    EXPECT_EQ(ReadFile(exe + ".old"), oldBuild) << type;
    EXPECT_FALSE(exists(exe + ".new")) << type;
  }
  // Linux keeps a build at the path throughout; Windows replaces a name in one step only
  // where the volume renames with POSIX semantics (not under Wine), else renames twice.
  const std::string swapped = "swapped in the new launcher build path=" + exe + " swap=";
  EXPECT_EQ(netclient::testing::Count(Log(), swapped + (kWindows ? "" : R"("hard link")")), 3) << Log();
}

// Of several sources only one is used: the first in the order of choice (zstd, then xz,
// then plain, unless another kind is preferred). Here only the zstd copy is intact.
TEST_F(SelfUpdate, InstallTakesTheSourceOfChoice) {
  Target t = target(newBuild.substr(0, 100), newBuild);  // plain, and short
  t.File.Sources.push_back(target(std::string(500, '\0'), newBuild, "xz").File.Sources[0]);  // not xz
  t.File.Sources.push_back(target(zstd(newBuild), newBuild, "zstd").File.Sources[0]);
  struct Case {
    updater::Compression preferred;
    std::string error;  // "": installed
  };
  const Case cases[] = {
      {updater::Compression::Zstd, ""},
      {updater::Compression::XZ, "selfupdate: downloading: "},
      {updater::Compression::None, "selfupdate: downloaded 100 bytes, expected "},
  };
  for (const Case& c : cases) {
    PutOld();
    auto old = Install(bg, *client, exe, t, c.preferred);
    if (c.error.empty()) {
      ASSERT_TRUE(old) << old.error().Message();
      EXPECT_EQ(ReadFile(exe), newBuild);
      continue;
    }
    ASSERT_FALSE(old);
    EXPECT_TRUE(old.error().Message().starts_with(c.error)) << old.error().Message();
    EXPECT_EQ(ReadFile(exe), oldBuild);
  }
}

// The swap meets a build that runs from the path (the stand-in, held running): the new
// build takes the path and the running one the ".old" name. Windows keeps a running
// program's file from being deleted until it ends, which is why the new process deletes
// it patiently; Linux lets it go at once.
TEST_F(SelfUpdate, InstallOverARunningBuild) {
  putStandIn(exe);
  const std::string running = ReadFile(exe), hold = dir / "hold";
  const pid_t pid = vxo::testing::StartKillable({exe, "--Hold=" + hold}, dir / "stand-in.out");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(appears(exe + ".args")) << ReadFile(dir / "stand-in.out");
  (void)platform::Remove(exe + ".args");

  const std::string fresh = running + "a later build";
  auto old = Install(bg, *client, exe, target(fresh, fresh));
  ASSERT_TRUE(old) << old.error().Message();
  EXPECT_EQ(ReadFile(exe), fresh);
  EXPECT_EQ(ReadFile(*old), running);
  auto removed = platform::Remove(*old);
  EXPECT_EQ(removed.has_value(), !kWindows) << (removed ? "" : removed.error().Message());

  WriteFile(hold, "");
  auto ended = vxo::testing::Wait(pid);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exitCode, 0);
  CleanupOld(*old);
  EXPECT_FALSE(exists(*old));
  EXPECT_EQ(ReadFile(exe), fresh);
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
  const std::string packed = xz(newBuild), zstdPacked = zstd(newBuild);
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
       "selfupdate: the downloaded build cannot run on this machine: " + kNotAProgram},
      {"shorter than published", target(newBuild.substr(0, 1000), newBuild),
       "selfupdate: downloaded 1000 bytes, expected " + std::to_string(newBuild.size())},
      {"other bytes", target(std::string(newBuild.size(), 'x'), newBuild),
       "selfupdate: the downloaded executable failed its hash check"},
      {"not xz", target(newBuild, newBuild, "xz"), "selfupdate: downloading: "},
      {"zstd, then an endless body", target(zstd(newBuild) + std::string(1 << 20, '\0'), newBuild, "zstd"),
       "selfupdate: downloading: ", "zstd: the compressed data is corrupt"},
      {"zstd that decodes to more than published", target(zstd(newBuild + "x"), newBuild, "zstd"),
       "selfupdate: downloaded " + std::to_string(newBuild.size() + 1) + " bytes, expected " +
           std::to_string(newBuild.size())},
      {"zstd cut short", target(zstdPacked.substr(0, zstdPacked.size() / 2), newBuild, "zstd"), "selfupdate: downloading: ",
       "zstd: the compressed data is truncated"},
      {"not zstd", target(newBuild, newBuild, "zstd"), "selfupdate: downloading: ", "zstd: the compressed data is corrupt"},
      {"no source", noSource, "selfupdate: the target file has no download source"},
  };
  for (const Case& c : cases) {
    auto r = Install(bg, *client, exe, c.t);
    ASSERT_FALSE(r) << c.what;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.what << ": " << r.error().Message();
    EXPECT_NE(r.error().Message().find(c.also), std::string::npos) << c.what << ": " << r.error().Message();
    EXPECT_EQ(ReadFile(exe), oldBuild) << c.what;
    EXPECT_FALSE(exists(exe + ".new")) << c.what;
    EXPECT_FALSE(exists(exe + ".old")) << c.what;
  }

  // Small xz that grows without end: writing stops at the published size, long before
  // the stream's end.
  const std::string bomb(20 << 20, 'x');
  auto big = Install(bg, *client, exe, target(xz(bomb), newBuild, "xz"));
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().Message().starts_with("selfupdate: downloaded ")) << big.error().Message();
  EXPECT_EQ(big.error().Message().find(std::to_string(bomb.size())), std::string::npos) << big.error().Message();
  EXPECT_EQ(ReadFile(exe), oldBuild);
  EXPECT_FALSE(exists(exe + ".new"));

  // The running executable cannot be moved aside: on Windows another program holds it
  // without sharing (as a virus scanner may); on Linux it is a folder, which cannot be
  // linked.
  if (vxo::testing::HeldFile::kBlocksReplacing) {
    vxo::testing::HeldFile held(exe);
    ASSERT_TRUE(held.Held());
    auto aside = Install(bg, *client, exe, target(newBuild, newBuild));
    ASSERT_FALSE(aside);
    EXPECT_TRUE(aside.error().Message().starts_with("selfupdate: could not move the running executable aside: "))
        << aside.error().Message();
    EXPECT_TRUE(IsFsError(aside.error(), FsError::Locked)) << aside.error().Message();
    held.Release();
    EXPECT_EQ(ReadFile(exe), oldBuild);
    EXPECT_FALSE(exists(exe + ".new"));
    EXPECT_FALSE(exists(exe + ".old"));
  } else {
    ASSERT_TRUE(platform::MkdirAll(dir / "odd/launcher"));
    auto aside = Install(bg, *client, dir / "odd/launcher", target(newBuild, newBuild));
    ASSERT_FALSE(aside);
    EXPECT_TRUE(aside.error().Message().starts_with("selfupdate: could not move the running executable aside: "))
        << aside.error().Message();
    EXPECT_TRUE(exists(dir / "odd/launcher"));
    EXPECT_FALSE(exists(dir / "odd/launcher.new"));
  }
}

// An install cut short between its two renames left nothing at the path and the build
// at ".old": the next install puts it back before anything else and goes on.
TEST_F(SelfUpdate, InstallPutsBackABuildLeftAside) {
  ASSERT_TRUE(platform::Rename(exe, exe + ".old"));
  WriteFile(exe + ".new", newBuild.substr(0, 5000));
  auto broken = Install(bg, *client, exe, target(std::string(newBuild.size(), 'x'), newBuild));
  ASSERT_FALSE(broken);
  EXPECT_EQ(ReadFile(exe), oldBuild) << "the build is back even though the install failed";
  EXPECT_FALSE(exists(exe + ".old"));
  EXPECT_EQ(netclient::testing::Count(Log(), "an earlier install was cut short; its previous build is back in place "
                                              "path=" + exe),
            1)
      << Log();

  ASSERT_TRUE(platform::Rename(exe, exe + ".old"));
  auto old = Install(bg, *client, exe, target(newBuild, newBuild));
  ASSERT_TRUE(old) << old.error().Message();
  EXPECT_EQ(ReadFile(exe), newBuild);
  EXPECT_EQ(ReadFile(*old), oldBuild);
}

// Faults in the swap for one scope.
struct SwapFaults {
  SwapFaults(int keep, int install) { testing::FailSwap(keep, install); }
  ~SwapFaults() { testing::FailSwap(0, 0); }
};

#ifdef _WIN32
// Windows: the running build's name replaced in one step (ERROR_ACCESS_DENIED: the
// system refuses it for a running program; ERROR_INVALID_PARAMETER: what Wine says).
const int kCannotKeep[] = {5, 87};
const int kDenied = 5;
const std::string kFallingBack = "the running build could not be replaced in one step; renaming it aside instead";
const std::string kKeepError = "replace: ";
#else
// Linux: file systems that keep no second names (vfat, exFAT, some network mounts).
const int kCannotKeep[] = {EPERM, EXDEV, EOPNOTSUPP};
const int kDenied = EACCES;
const std::string kFallingBack =
    "the file system cannot give the running build a second name; renaming it aside instead";
const std::string kKeepError = "link: ";
#endif

// Where a complete build cannot be kept at the path throughout, the running build is
// renamed aside and the new one follows it; when the new one cannot, the running one goes
// back.
TEST_F(SelfUpdate, WhereThePathCannotBeKeptTheRunningBuildIsRenamedAside) {
  for (const int err : kCannotKeep) {
    SwapFaults faults(err, 0);
    PutOld();
    auto old = Install(bg, *client, exe, target(newBuild, newBuild));
    ASSERT_TRUE(old) << err << ": " << old.error().Message();
    EXPECT_EQ(*old, exe + ".old");
    EXPECT_EQ(ReadFile(exe), newBuild) << err;
    EXPECT_TRUE(runnableMode(exe)) << err;
    EXPECT_EQ(ReadFile(exe + ".old"), oldBuild) << err;
    EXPECT_FALSE(exists(exe + ".new")) << err;
  }
  const std::string log = Log();
  EXPECT_EQ(netclient::testing::Count(log, kFallingBack + " path=" + exe + " error=\"" + kKeepError), 2 + !kWindows)
      << log;
  EXPECT_EQ(netclient::testing::Count(log, "swapped in the new launcher build path=" + exe + " swap=rename"),
            2 + !kWindows)
      << log;

  // The new build cannot take the path: either way the running build is at the path
  // afterwards, with no second name; the new file stays for the next attempt.
  for (const int keep : {kCannotKeep[0], 0}) {
    SwapFaults faults(keep, kDenied);
    PutOld();
    (void)platform::Remove(exe + ".old");
    auto r = Install(bg, *client, exe, target(newBuild, newBuild));
    ASSERT_FALSE(r) << keep;
    EXPECT_TRUE(r.error().Message().starts_with("selfupdate: could not install the downloaded executable: rename: "))
        << keep << ": " << r.error().Message();
    EXPECT_EQ(ReadFile(exe), oldBuild) << keep;
    EXPECT_FALSE(exists(exe + ".old")) << keep;
    EXPECT_TRUE(exists(exe + ".new")) << keep;
  }
}

#ifdef _WIN32
// Where the volume replaces the running build's name in one step (stood in for by an
// ordinary rename, since Wine offers none), the path never lacks a build and ".old" is
// a copy of the running one.
TEST_F(SelfUpdate, WindowsReplacesTheNameInOneStepWhereTheVolumeCan) {
  SwapFaults faults(testing::kKeepWorks, 0);
  auto old = Install(bg, *client, exe, target(newBuild, newBuild));
  ASSERT_TRUE(old) << old.error().Message();
  EXPECT_EQ(ReadFile(exe), newBuild);
  EXPECT_EQ(ReadFile(*old), oldBuild);
  EXPECT_FALSE(exists(exe + ".new"));
  EXPECT_EQ(netclient::testing::Count(Log(), "swapped in the new launcher build path=" + exe + " swap=replace"), 1)
      << Log();
}
#endif

// The first bytes of a build say whether this machine starts it.
TEST(SelfUpdateRunnable, ELFHeaderRule) {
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
}

TEST(SelfUpdateRunnable, PEHeaderRule) {
  // A DOS header whose e_lfanew is `at`, then the signature and the COFF file header.
  auto pe = [](uint16_t machine, uint16_t characteristics, uint32_t at = 0x80, std::string_view signature = {"PE\0\0", 4}) {
    std::string h(0x200, '\0');
    h.replace(0, 2, "MZ");
    for (int i = 0; i < 4; ++i) h[60 + i] = static_cast<char>(at >> (8 * i));
    if (uint64_t{at} + 24 <= h.size()) {
      h.replace(at, 4, signature);
      h[at + 4] = static_cast<char>(machine & 0xff);
      h[at + 5] = static_cast<char>(machine >> 8);
      h[at + 22] = static_cast<char>(characteristics & 0xff);
      h[at + 23] = static_cast<char>(characteristics >> 8);
    }
    return h;
  };
  const PEMachine x64{.machine = 0x8664};
  struct Case {
    std::string header;
    std::string error;  // empty: accepted
  } cases[] = {
      {pe(0x8664, 0x0022), ""},  // an executable image, large addresses
      {pe(0x8664, 0x0002, 0x40), ""},
      {pe(0x8664, 0x0002, 0x200 - 24), ""},  // the file header ends with the bytes given
      {pe(0x8664, 0x2022), "it is a DLL, not an executable"},
      {pe(0x8664, 0x0020), "it is a PE file with characteristics 0x0020, not an executable image"},
      {pe(0xaa64, 0x0022), "it is a PE executable for machine type 0xaa64; this machine runs type 0x8664"},
      {pe(0x014c, 0x0102), "it is a PE executable for machine type 0x014c; this machine runs type 0x8664"},
      {pe(0x8664, 0x0022, 0x80, "NE\0\0"), "it has no PE signature at offset 128"},
      {pe(0x8664, 0x0022, 0x200 - 23), "its PE header offset 489 lies outside the first 512 bytes"},
      {pe(0x8664, 0x0022, 0xffffffff), "its PE header offset 4294967295 lies outside the first 512 bytes"},
      {pe(0x8664, 0x0022, 8), "its PE header offset 8 lies outside the first 512 bytes"},
      {"MZ\x90\x00", "its DOS header is cut short"},
      {"\x7f" "ELF\x02\x01\x01", "it is not a PE file"},
      {"", "it is not a PE file"},
  };
  for (const Case& c : cases) {
    auto r = CheckPE(c.header, x64);
    EXPECT_EQ(r ? "" : r.error().Message(), c.error) << c.error;
  }
}

// This system starts its own kind of executable, such as this test, and scripts on Linux.
TEST(SelfUpdateRunnable, ThisSystemsPrograms) {
  const std::string own = ReadFile(platform::ExecutablePath().value()).substr(0, kHeaderBytes);
#ifdef _WIN32
  const std::string runs[] = {own};
  const std::string refused[] = {"", "#!/bin/sh\n", "\x7f" "ELF\x02\x01\x01", " MZ"};
#else
  const std::string runs[] = {own, "#!/bin/sh\n", "#!"};
  const std::string refused[] = {"", "#", " #!/bin/sh", "MZ\x90"};
#endif
  for (const std::string& header : runs) {
    auto r = CheckRunnable(header);
    EXPECT_TRUE(r) << r.error().Message();
  }
  for (const std::string& header : refused) {
    auto r = CheckRunnable(header);
    ASSERT_FALSE(r) << header;
    EXPECT_EQ(r.error().Message(), kNotAProgram);
  }
  // Another machine's build of the same system is refused.
  std::string other = own;
  if (kWindows) {
    const auto at = static_cast<uint8_t>(own[60]) | static_cast<uint8_t>(own[61]) << 8;
    other[at + 5] = static_cast<char>(other[at + 5] ^ 0x40);
  } else {
    other[18] = static_cast<char>(other[18] ^ 0x40);
  }
  EXPECT_FALSE(CheckRunnable(other));
}

TEST(SelfUpdateArgs, FlagsDoNotPileUp) {
  // Arguments that merely resemble the two flags survive, and the order of the rest is kept.
  EXPECT_EQ(FilterSelfUpdateArgs({"--NoSelfUpdate", "--Theme=X", "--CleanupOld=/a/b.old", "--NoSelfUpdate=false",
                                  "--CleanupOld", "x"}),
            (std::vector<std::string>{"--Theme=X", "--NoSelfUpdate=false", "--CleanupOld", "x"}));
}

// The new build starts in its folder with the other arguments first, then the two flags,
// each argument whole.
TEST_F(SelfUpdate, RelaunchStartsTheNewBuildWithBothFlags) {
  putStandIn(exe);
  const std::vector<std::string> given = {"--CleanupOld=/earlier.old", "--Theme=X", "--NoSelfUpdate", "two words",
                                          R"(say "hi" \ C:\a b\)", "", "na\xc3\xafve \xe2\x98\x83"};
  ASSERT_TRUE(Relaunch(exe, exe + ".old", given).has_value());
  ASSERT_TRUE(appears(exe + ".args"));
  auto folder = platform::EvalSymlinks(dir / "bin");
  ASSERT_TRUE(folder) << folder.error().Message();
  EXPECT_EQ(ReadFile(exe + ".args"), *folder + "\n--Theme=X\ntwo words\n" R"(say "hi" \ C:\a b\)" "\n\nna\xc3\xafve "
                                     "\xe2\x98\x83\n--NoSelfUpdate\n--CleanupOld=" + exe + ".old\n");

  auto missing = Relaunch(dir / "nothing", "", {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("selfupdate: starting the updated launcher: "));
}

TEST_F(SelfUpdate, CleanupOldDeletesOrGivesUp) {
  CleanupOld("");
  CleanupOld(dir / "absent.old");
  WriteFile(exe + ".old", oldBuild);
  CleanupOld(exe + ".old");
  EXPECT_FALSE(exists(exe + ".old"));
  // Something that cannot be deleted as a file: ten tries, about 2 s, and no error.
  ASSERT_TRUE(platform::MkdirAll(dir / "stuck.old"));
  const auto start = std::chrono::steady_clock::now();
  CleanupOld(dir / "stuck.old");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1800ms);
  EXPECT_TRUE(exists(dir / "stuck.old"));
}

}  // namespace
}  // namespace vxo::selfupdate
