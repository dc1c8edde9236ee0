// Runs against a hostile server (signed documents served in place of others, bad
// paths, endless and oversized bodies) and in hostile client folders (links leading
// out, special files at published paths). Whatever happens, nothing outside the client
// folder changes, and every file inside is either as it was or as published.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <lzma.h>
#include <nlohmann/json.hpp>

#include "logging/logger.h"
#include "support/links.h"
#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;
namespace fs = std::filesystem;

// Everything under a folder without following links: file contents, link targets and
// the kinds of special files.
Files Snapshot(const std::string& root) {
  Files out;
  std::error_code ec;
  // The iterator does not descend into linked folders by default, so a link leading out adds its
  // own entry and nothing from its target.
  for (auto it = fs::recursive_directory_iterator(vxo::testing::U8Path(root), ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = vxo::testing::U8Text(it->path().lexically_relative(vxo::testing::U8Path(root)));
    // The status is that of the entry itself. With a status that follows links, a link to a device
    // would be recorded as a special file and a link to a file as that file's content.
    auto st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[rel] = "link to " + vxo::testing::U8Text(fs::read_symlink(it->path()));
    } else if (fs::is_regular_file(st)) {
      // Plain folders get no entry, so two trees that differ only in empty folders compare equal.
      out[rel] = vxo::testing::ReadFile(vxo::testing::U8Text(it->path()));
    } else if (!fs::is_directory(st)) {
      out[rel] = "special file";
    }
  }
  return out;
}

// A site that publishes versions, an engine that downloads from it, the client folder (root) and a
// folder that no run may touch (outside). Members are initialised in the order they are declared:
// the client comes from the site, and the engine refers to both, so the site has to stay first and
// the engine after the client.
struct Harness {
  testing::Site site;
  std::unique_ptr<netclient::Client> client = site.Client();
  Engine engine{*client, site.log, nullptr};
  vxo::testing::TempDir root, outside;
  manifest::Entry entry{"en", true, "", {}};

  Harness() {
    // The short intervals keep the tests quick even where a run pauses and tries again.
    engine.timing.passPauseStep = 1ms;
    engine.timing.passPauseCap = 1ms;
    engine.timing.speedTick = 10ms;
    engine.timing.statusTick = 10ms;
    // The names match files the tests publish as Data/a.pak and Old/old.pak. A write or delete
    // that went through a planted link would therefore hit an existing file and show in the
    // snapshot of this folder.
    vxo::testing::WriteTree(outside.path(), {{"a.pak", "outside a"}, {"old.pak", "outside old"}});
  }
  manifest::Version Publish(const std::string& name, const Files& files, bool xz = false,
                            const std::string& type = "en") {
    manifest::Version v = site.Publish(name, files, xz, "live", type);
    // A run is given this entry, so a version has to be added here as well as published on the
    // site. A case that calls site.Publish directly adds it by hand.
    entry.Versions.push_back(v);
    return v;
  }
  // An empty `current` stands for a first install; "1" makes the run an update from version 1.
  // `full` asks for the full check of the installed files.
  RunResult Run(const manifest::Version& target, const std::string& current = "", bool full = false) {
    Options o;
    o.Root = root.path();
    o.Entry = entry;
    o.Target = target;
    o.CurrentVersion = current;
    o.FullCheck = full;
    o.MaxRetries = 3;
    return engine.Run(Context::Background(), nullptr, o);
  }
  // Rewrites a published document (through `edit`) and signs it again.
  void Resign(const std::string& path, const std::function<void(nlohmann::json&)>& edit) {
    // Parsing and dumping may change the layout of the document, so the old signature would no
    // longer fit even after an edit that changes nothing.
    auto doc = nlohmann::json::parse(vxo::testing::ReadFile(path));
    edit(doc);
    SignAs(path, doc.dump());
  }
  // The signature is made with the site's own key over exactly the bytes written. It verifies, so
  // a refusal in these tests comes from what the document says and not from a bad signature.
  void SignAs(const std::string& path, const std::string& document) {
    vxo::testing::WriteFile(path, document);
    vxo::testing::WriteFile(path + ".sig", publish::Hex(publish::Sign(site.seed, document).value()));
  }
};

std::string xzOf(const std::string& plain) {
  // The bound is the largest size a single-call encoding of this input can take. The encoder
  // reports the bytes it really wrote in `pos`, and the string is cut to that length; otherwise
  // unused zero bytes would trail the stream.
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  size_t pos = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(plain.data()),
                                    plain.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
            LZMA_OK);
  out.resize(pos);
  return out;
}

// Version 2 changes two files and keeps Data/b.pak. The changed contents have the same lengths as
// before ("a one" and "a two" are 5 bytes each), so size alone cannot tell the versions apart.
const Files kV1 = {{"System/VX.exe", "game 1"}, {"Data/a.pak", "a one"}, {"Data/b.pak", "b one"}};
const Files kV2 = {{"System/VX.exe", "game 2"}, {"Data/a.pak", "a two"}, {"Data/b.pak", "b one"}};

// Version 1 is installed; the server then misbehaves about version 2.
TEST(Hostile, ServersAndDocuments) {
  struct Case {
    std::string name;
    std::function<manifest::Version(Harness&)> serve;  // publishes version 2 its way
    std::string error;                                 // part of the run's error; "" for success
    // Refused documents are expected to leave this at Unknown; the cases with wrong file bytes set
    // Corrupted.
    Reason reason = Reason::Unknown;
  };
  // The name is 245 + 4 = 249 bytes, within the limit of 255 but with just 6 bytes to spare for
  // any suffix added while the file is being written.
  const std::string longName = "Data/" + std::string(245, 'n') + ".pak";
  const Case cases[] = {
      {"a signed manifest in place of the file list",
       [](Harness& h) {
         auto v = h.Publish("2", kV2);
         // The document is well formed and correctly signed, but has the shape of a version list,
         // so the missing "files_list" is what gives it away.
         h.SignAs(h.site.dir / "pub/2/files_list.json", R"({"version_list": [{"type": "en", "versions": []}]})");
         return v;
       },
       R"(the document has no "files_list"; it is not a file list)"},
      {"version 1's list served as version 2's",
       [](Harness& h) {
         // The list is copied together with its signature, so the pair still verifies. The version
         // named inside the list is the thing that differs from the one asked for.
         auto v = h.Publish("2", kV2);
         for (const char* f : {"files_list.json", "files_list.json.sig"}) {
           vxo::testing::WriteFile(h.site.dir / ("pub/2/" + std::string(f)),
                                   vxo::testing::ReadFile(h.site.dir / ("pub/1/" + std::string(f))));
         }
         return v;
       },
       "the file list is for version 1, not 2"},
      {"another content type's list",
       [](Harness& h) {
         // The list is published for "ru" while the harness's entry stays "en", and the version is
         // added to that entry, so the run asks for it as its own.
         manifest::Version v = h.site.Publish("2", kV2, false, "live", "ru");
         h.entry.Versions.push_back(v);
         return v;
       },
       R"(the file list is for type "ru", not "en")"},
      {"one path listed twice",
       [](Harness& h) {
         auto v = h.Publish("2", kV2);
         h.Resign(h.site.dir / "pub/2/files_list.json", [](nlohmann::json& d) {
           auto twin = d["files_list"][0];
           // The string reads Data\.\a.pak. It equals "Data/a.pak" only after backslashes become
           // slashes and the "." step is dropped, so duplicates have to be looked for among
           // cleaned paths, not raw ones.
           twin["path"] = "Data\\.\\a.pak";
           d["files_list"].push_back(twin);
         });
         return v;
       },
       R"("Data/a.pak" is listed twice)"},
      {"a NUL in a path",
       [](Harness& h) {
         auto v = h.Publish("2", kV2);
         // The length is given because a plain C string would end at the NUL: 10 bytes of
         // "Data/a.pak", the NUL and 4 bytes of ".exe" make 15.
         h.Resign(h.site.dir / "pub/2/files_list.json",
                  [](nlohmann::json& d) { d["files_list"][0]["path"] = std::string("Data/a.pak\0.exe", 15); });
         return v;
       },
       "contains a control character"},
      {"a name longer than a file system takes",
       [](Harness& h) {
         auto v = h.Publish("2", kV2);
         // The name has 256 bytes, one over the limit. The limit applies to a single name, so the
         // "Data/" before it does not count.
         h.Resign(h.site.dir / "pub/2/files_list.json",
                  [](nlohmann::json& d) { d["files_list"][0]["path"] = "Data/" + std::string(256, 'n'); });
         return v;
       },
       "has a name longer than 255 bytes"},
      {"a valid long name installs", [&](Harness& h) { return h.Publish("2", {{longName, "long"}}); }, ""},
      {"an xz stream followed by endless padding",
       [](Harness& h) {
         auto v = h.Publish("2", kV2, true);
         // This replaces the published source with a valid stream of "a two" and 8 MiB of zeros.
         // The xz format allows zero padding after a stream in multiples of four bytes, so the
         // padding is no format error; the run has to stop it by size.
         h.site.server.Serve("/pub/2/files/Data/a.pak.xz",
                             {.body = xzOf("a two") + std::string(8 << 20, '\0'), .contentType = "application/x-xz"});
         return v;
       },
       "Data/a.pak: got ", Reason::Corrupted},
      {"a plain source longer than published",
       [](Harness& h) {
         auto v = h.Publish("2", kV2);
         // The new content has 19 bytes where the signed list promises 5, which are the two
         // numbers in the expected error.
         vxo::testing::WriteFile(h.site.Published("2", "Data/a.pak"), "a two and then some");
         return v;
       },
       "Data/a.pak: got 19 bytes, expected 5", Reason::Corrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto v1 = h.Publish("1", kV1);
    // Each case gets its own harness and a good install of version 1, so a later failure can only
    // come from how version 2 is served.
    ASSERT_FALSE(h.Run(v1).Err);
    auto v2 = c.serve(h);
    RunResult r = h.Run(v2, "1");
    if (c.error.empty()) {
      ASSERT_FALSE(r.Err) << r.Err->Message();
      // The whole trees are compared, so version 1's files, which the new version does not list,
      // must be gone too.
      EXPECT_EQ(Snapshot(h.root.path()), testing::ReadTree(h.site.dir / "client-2"));
      continue;
    }
    ASSERT_TRUE(r.Err);
    EXPECT_NE(r.Err->Message().find(c.error), std::string::npos) << r.Err->Message();
    EXPECT_EQ(r.Reason, c.reason);
    // After a failed update the run still reports the version that was installed before.
    EXPECT_EQ(r.Version, "1");
    // Not retried: another attempt would get the same bytes.
    for (const char* path : {"/pub/2/files/Data/a.pak", "/pub/2/files/Data/a.pak.xz"}) EXPECT_LE(h.site.server.Hits(path), 1);
    // Every file is version 1's or version 2's, none is missing, nothing else is there.
    Files now = Snapshot(h.root.path());
    // Equal counts, together with every path below being one of version 1's, mean that no file is
    // missing. Temporary files left behind would break the count.
    EXPECT_EQ(now.size(), kV1.size());
    for (const auto& [path, content] : now) {
      EXPECT_TRUE(kV1.contains(path) && (content == kV1.at(path) || content == kV2.at(path))) << path;
    }
  }
}

// Version 1 is installed; version 2's signed list is one the launcher refuses at once:
// nothing of version 2 is asked for, and nothing in the client folder changes.
TEST(Hostile, InvalidFileListsAreRefusedBeforeAnyDownload) {
  struct Case {
    std::string name;
    std::function<void(nlohmann::json& files)> edit;  // of version 2's "files_list"
    std::string error;                                // the run's whole error
  };
  // The listed file at `path`.
  auto at = [](nlohmann::json& files, const std::string& path) -> nlohmann::json& {
    // The lambda returns a reference into the array, so assigning through it changes the document
    // itself. A path that is not there throws, so a mistyped case fails instead of testing an
    // unedited list.
    for (auto& f : files) {
      if (f["path"] == path) return f;
    }
    throw std::runtime_error(path + " is not listed");
  };
  auto setHash = [&](nlohmann::json& files, const std::string& type, const std::string& value) {
    // The whole array is replaced by a single hash, so no good hash remains for the launcher to
    // fall back on. The cases use this for a value of 127 digits, one short of 128, and for one of
    // the right length that ends in "Z".
    at(files, "Data/a.pak")["hash"] = nlohmann::json::array({{{"type", type}, {"value", value}}});
  };
  const Case cases[] = {
      {"a SHA-512 one digit short", [&](nlohmann::json& f) { setHash(f, "SHA-512", std::string(127, 'A')); },
       "file list: \"Data/a.pak\": SHA-512 value \"" + std::string(127, 'A') + "\" is not 128 hexadecimal digits"},
      {"a SHA-512 that is not hexadecimal",
       [&](nlohmann::json& f) { setHash(f, "sha-512", std::string(127, 'A') + "Z"); },
       "file list: \"Data/a.pak\": SHA-512 value \"" + std::string(127, 'A') + "Z\" is not 128 hexadecimal digits"},
      {"no hash this launcher can check", [&](nlohmann::json& f) { setHash(f, "MD5", "0123456789abcdef"); },
       "file list: \"Data/a.pak\" has no SHA-512 hash and could never be verified"},
      {"a file that is another's folder",
       [&](nlohmann::json& f) {
         // This is a copy, so changing its path leaves the entry of System/VX.exe as it was. Once
         // its backslashes are read as slashes, the new path needs Data/a.pak to be a folder,
         // though the list also has it as a file.
         auto inner = at(f, "System/VX.exe");
         inner["path"] = "Data\\a.pak\\inner";
         f.push_back(inner);
       },
       "file list: \"Data/a.pak\" is listed as a file and as the folder of \"Data/a.pak/inner\""},
      {"a negative size", [&](nlohmann::json& f) { at(f, "Data/b.pak")["size"] = -5; },
       "file list: \"Data/b.pak\" has a negative size (-5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto v1 = h.Publish("1", kV1);
    ASSERT_FALSE(h.Run(v1).Err);
    auto v2 = h.Publish("2", kV2);
    h.Resign(h.site.dir / "pub/2/files_list.json", [&](nlohmann::json& d) { c.edit(d["files_list"]); });
    const Files before = Snapshot(h.root.path());
    // The full check is asked for on purpose: it would go through the installed files, so a count
    // of 0 checked files below shows that the list was refused before that began.
    RunResult r = h.Run(v2, "1", true);
    ASSERT_TRUE(r.Err);
    // The end of the message is compared, which leaves room for context placed in front of the
    // list's own error.
    EXPECT_TRUE(r.Err->Message().ends_with(c.error)) << r.Err->Message();
    EXPECT_EQ(r.Reason, Reason::Unknown);
    EXPECT_EQ(r.Checked, 0);
    EXPECT_EQ(Snapshot(h.root.path()), before);
    // Data/b.pak is the same in both versions, but it is included here, since no file of version 2
    // may be requested at all.
    for (const auto& [path, content] : kV2) EXPECT_EQ(h.site.server.Hits("/pub/2/files/" + path), 0) << path;
  }
}

// Version 1 is published; the client folder holds something planted.
TEST(Hostile, Folders) {
  // A plant says why it cannot be made on this system, or "" when it is in place.
  using Plant = std::function<std::string(Harness&)>;
  // Turns the true-or-false result into a Plant's answer: "" when the link was made, otherwise the
  // reason it was not.
  auto folderLink = [](const std::string& target, const std::string& at) {
    std::string why;
    return vxo::testing::MakeSymlink(target, at, true, why) ? "" : why;
  };
  struct Case {
    std::string name;
    Plant plant;
    std::string error;  // part of the run's error; "" for success
    // What the client folder should look like after a successful run, planted links included. The
    // version published is kV1 in every case; this differs from it where files land behind a link.
    Files published = kV1;
  };
  const Case cases[] = {
      {"a folder link leading out (create and replace through it)",
       [](Harness& h) {
         // The folder outside has an a.pak but no b.pak, so writing through this link would
         // replace one file there and create another.
         std::string why;
         return vxo::testing::MakeFolderLink(h.outside.path(), h.root / "Data", why) ? "" : why;
       },
       "Data is a link that leads outside the folder"},
      {"a relative folder link climbing out",
       [&](Harness& h) {
         fs::create_directories(vxo::testing::U8Path(h.root / "System"));
         // A relative link is resolved from the folder that holds it, so the way out is worked out
         // from System and not from the client folder.
         std::string up = vxo::testing::U8Text(
             fs::relative(vxo::testing::U8Path(h.outside.path()), vxo::testing::U8Path(h.root / "System")));
         std::string why = folderLink(up, h.root / "System/Data");
         // Data points to System/Data, which looks harmless because it lies inside; the second
         // link is the one that leaves. Checking just the first target would miss it.
         return why.empty() ? folderLink("System/Data", h.root / "Data") : why;
       },
       "is a link that leads outside the folder"},
      {"a file where a folder belongs",
       [](Harness& h) { return vxo::testing::WriteFile(h.root / "Data", "in the way"), std::string(); },
       "a file exists where the folder Data should be"},
      {"a folder link inside is followed",
       [&](Harness& h) {
         fs::create_directories(vxo::testing::U8Path(h.root / "Real"));
         return folderLink("Real", h.root / "Data");
       },
       "", {{"System/VX.exe", "game 1"}, {"Data", "link to Real"}, {"Real/a.pak", "a one"}, {"Real/b.pak", "b one"}}},
      {"an absolute folder link inside is followed",
       [&](Harness& h) {
         // The absolute target contains the temporary folder's path, which is not known when this
         // table is built. The expected entry therefore says ROOT, and the loop below puts the
         // real path in.
         fs::create_directories(vxo::testing::U8Path(h.root / "Real"));
         return folderLink(h.root / "Real", h.root / "Data");
       },
       "",
       {{"System/VX.exe", "game 1"}, {"Data", "link to " + std::string("ROOT/Real")}, {"Real/a.pak", "a one"},
        {"Real/b.pak", "b one"}}},
      {"a FIFO at a published path is replaced",
       [](Harness& h) -> std::string {
#ifdef _WIN32
         (void)h;
         return "Windows has no FIFOs in its file system";
#else
         fs::create_directories(h.root / "Data");
         // Opening a FIFO for reading normally waits for a writer, and none exists here. The run
         // has to recognise the kind of file without trying to read it.
         return ::mkfifo((h.root / "Data/a.pak").c_str(), 0644) == 0 ? "" : "mkfifo failed";
#endif
       },
       ""},
      {"a link to a device at a published path is replaced",
       [](Harness& h) -> std::string {
#ifdef _WIN32
         (void)h;
         return "Windows has no device files to link to";
#else
         fs::create_directories(h.root / "Data");
         std::string why;
         // Reading /dev/zero never reaches an end, so following this link to check the file's
         // content would not finish.
         return vxo::testing::MakeSymlink("/dev/zero", h.root / "Data/a.pak", false, why) ? "" : why;
#endif
       },
       ""},
      {"a file link leading out is replaced, its target untouched",
       [](Harness& h) {
         fs::create_directories(vxo::testing::U8Path(h.root / "Data"));
         std::string why;
         // The link's target is an existing ordinary file, so only the comparison of the outside
         // folder can tell replacing the link from writing through it.
         return vxo::testing::MakeSymlink(h.outside / "a.pak", h.root / "Data/a.pak", false, why) ? "" : why;
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto v1 = h.Publish("1", kV1);
    if (std::string why = c.plant(h); !why.empty()) {
#ifndef _WIN32
      // This does not end the test, so the remaining cases still run.
      ADD_FAILURE() << why;  // Linux makes every one of them
#endif
      std::printf("skipped \"%s\": %s\n", c.name.c_str(), why.c_str());
      continue;
    }
    Files before = Snapshot(h.root.path()), outsideBefore = Snapshot(h.outside.path());
    RunResult r = h.Run(v1);
    // Checked before the two outcomes part, so it holds for runs that succeed as well as for those
    // that are refused.
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
    if (c.error.empty()) {
      ASSERT_FALSE(r.Err) << r.Err->Message();
      Files want = c.published;
      for (auto& [path, content] : want) {
        // The marker is swapped for this harness's real folder, giving the text Snapshot records
        // for an absolute link.
        if (content == "link to ROOT/Real") content = "link to " + (h.root / "Real");
      }
      EXPECT_EQ(Snapshot(h.root.path()), want);
      continue;
    }
    ASSERT_TRUE(r.Err);
    EXPECT_NE(r.Err->Message().find(c.error), std::string::npos) << r.Err->Message();
    EXPECT_EQ(Snapshot(h.root.path()), before);  // stopped before any download
    EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak"), 0);
  }
}

TEST(Hostile, DeletingThroughALinkAndTheLogLink) {
  Harness h;
  auto v1 = h.Publish("1", {{"System/VX.exe", "game 1"}, {"Old/old.pak", "old"}});
  // Version 2 no longer lists Old/old.pak, so the update has to delete it, and the path to it now
  // leads through a link.
  auto v2 = h.Publish("2", {{"System/VX.exe", "game 2"}});
  ASSERT_FALSE(h.Run(v1).Err);
  // The folder of a file to delete became a link to a folder outside holding that name.
  fs::remove_all(vxo::testing::U8Path(h.root / "Old"));
  if (std::string why; !vxo::testing::MakeFolderLink(h.outside.path(), h.root / "Old", why)) {
#ifdef _WIN32
    GTEST_SKIP() << "no links: " << why;
#else
    FAIL() << why;
#endif
  }
  vxo::testing::WriteFile(h.outside / "old.pak", "not the launcher's");
  // Taken after old.pak was rewritten, and used again at the end of the test, so it covers the
  // deletion and the log alike.
  Files outsideBefore = Snapshot(h.outside.path());
  RunResult r = h.Run(v2, "1");
  ASSERT_FALSE(r.Err) << r.Err->Message();
  // A file that cannot be deleted does not fail the update. It is left out of the count and a
  // warning goes to the log.
  EXPECT_EQ(r.Deleted, 0);
  EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
  EXPECT_NE(h.site.Log().find("WARN: could not delete a file path=Old/old.pak"), std::string::npos);

  // A planted log link: the log goes to the fallback, the link's target is untouched.
  std::string why;
  // The System folder exists because version 1 was installed, so the link can take the log's place
  // directly.
  ASSERT_TRUE(vxo::testing::MakeSymlink(h.outside / "a.pak", h.root / "System/updater.log", false, why)) << why;
  auto log = logging::Logger::New(h.root / "System/updater.log", h.root / "fallback.log", false);
  log.Info("a record");
  EXPECT_EQ(log.Path(), h.root / "fallback.log");
  (void)log.Close();
  EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
}

// A published file named like a leftover temporary file stays when the file it seems
// to belong to is downloaded again.
TEST(Hostile, PublishedFilesNamedLikeLeftovers) {
  Harness h;
  // The second name has the form of a temporary file of the first, with a number and ".part" at
  // the end. It is in the signed list, and that has to count for more than its name.
  Files files = {{"Data/a.pak", "a one"}, {"Data/a.pak.1234.part", "published, not a leftover"}};
  auto v1 = h.Publish("1", files);
  ASSERT_FALSE(h.Run(v1).Err);
  // The damaged content is as long as the original, 5 bytes, so the size does not reveal it; the
  // full check requested below compares content.
  vxo::testing::WriteFile(h.root / "Data/a.pak", "a 0ne");
  vxo::testing::WriteFile(h.root / "Data/a.pak.99.part", "a real leftover");
  RunResult r = h.Run(v1, "1", true);
  ASSERT_FALSE(r.Err) << r.Err->Message();
  // Just Data/a.pak is fetched again. A count of 2 would mean that the published ".part" file had
  // been removed and downloaded once more.
  EXPECT_EQ(r.Downloaded, 1);
  // Equality with the published files also requires the unlisted a.pak.99.part to be gone.
  EXPECT_EQ(Snapshot(h.root.path()), files);
}

}  // namespace
}  // namespace vxo::updater
