// Compressed sources in whole runs: a damaged xz or zstd stream is refused the same way
// for both kinds, and of the sources a file has, the kind of choice is the one used.
#include <functional>

#include <gtest/gtest.h>
#include <lzma.h>
#include <nlohmann/json.hpp>
#include <zstd.h>

#include "updater/test_site.h"
#include "updater/updater.h"

namespace vxo::updater {
namespace {

using namespace std::chrono_literals;
using testing::Files;

std::string xzOf(const std::string& plain) {
  std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
  size_t pos = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(plain.data()),
                                    plain.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()),
            LZMA_OK);
  out.resize(pos);
  return out;
}

std::string zstdOf(const std::string& plain) {
  std::string out(ZSTD_compressBound(plain.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 19);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

const Files kV1 = {{"System/VX.exe", "game 1"}, {"Data/a.pak", "a one"}};
const Files kV2 = {{"System/VX.exe", "game 2"}, {"Data/a.pak", "a two"}};

struct Harness : testing::Installer {
  vxo::testing::TempDir root;
  manifest::Entry entry{"en", true, "", {}};

  Harness() {
    engine.timing.passPauseStep = 1ms;
    engine.timing.passPauseCap = 1ms;
    site.zstd = true;
  }
  manifest::Version Publish(const std::string& name, const Files& files) {
    manifest::Version v = site.Publish(name, files, true);
    entry.Versions.push_back(v);
    return v;
  }
  RunResult Run(const manifest::Version& target, const std::string& current,
                Compression preferred = Compression::Zstd) {
    Options o = testing::InstallOf(root.path(), target);
    o.Entry = entry;
    o.CurrentVersion = current;
    o.MaxRetries = 2;
    o.PreferredCompression = preferred;
    return engine.Run(Context::Background(), nullptr, o);
  }
  // Leaves `path` of version `name` with its source of `kind` ("xz" or "zstd") alone
  // (without its size unless `sized`: what compression can add to the file is then the
  // cap), and signs the list again.
  void OnlySource(const std::string& name, const std::string& path, const std::string& kind, bool sized) {
    const std::string list = site.dir / ("pub/" + name + "/files_list.json");
    auto doc = nlohmann::json::parse(vxo::testing::ReadFile(list));
    for (auto& f : doc["files_list"]) {
      if (f["path"] != path) continue;
      nlohmann::json kept = nlohmann::json::array();
      for (const char* key : {"sources", "extra_sources"}) {
        for (auto& s : f[key]) {
          if (s.value("type", "") != kind) continue;
          if (!sized) s.erase("size");
          kept.push_back(s);
        }
      }
      ASSERT_EQ(kept.size(), 1u) << f.dump();
      f.erase("extra_sources");
      f.erase("sources");
      f[kind == "zstd" ? "extra_sources" : "sources"] = kept;
    }
    vxo::testing::WriteFile(list, doc.dump());
    vxo::testing::WriteFile(list + ".sig", publish::Hex(publish::Sign(site.seed, doc.dump()).value()));
  }
};

// Version 1 is installed; version 2's Data/a.pak has one compressed source, whose body
// is replaced. Every damage is refused as corrupted data, for either kind, and the
// folder keeps version 1's file.
TEST(SourceKinds, DamagedStreamsAreRefusedAlike) {
  struct Kind {
    std::string type, ext;
    std::function<std::string(const std::string&)> pack;
    std::string corrupt, truncated, tail;  // the messages of a damaged and a cut stream, and of garbage after it
  };
  const Kind kinds[] = {
      {"xz", ".xz", xzOf, "xz: not an xz stream", "xz: the compressed data is truncated", "xz: "},
      {"zstd", ".zst", zstdOf, "zstd: the compressed data is corrupt", "zstd: the compressed data is truncated",
       "zstd: the compressed data is corrupt"},
  };
  struct Case {
    std::string name;
    std::function<std::string(const Kind&)> body;
    std::function<std::string(const Kind&)> error;  // part of the run's error; "" for success
    bool sized = true;  // the source's size published
  };
  const Case cases[] = {
      {"the right stream", [](const Kind& k) { return k.pack("a two"); }, [](const Kind&) { return ""; }},
      {"the right stream, its size not published", [](const Kind& k) { return k.pack("a two"); },
       [](const Kind&) { return ""; }, false},
      // Within what compression could add to the file: the decoded bytes end it (xz
      // decodes several frames at once).
      {"a tail of further frames",
       [](const Kind& k) {
         std::string body;
         while (body.size() < 40000) body += k.pack("a two");
         return body;
       },
       [](const Kind& k) { return k.type == "xz" ? "bytes, expected 5" : "Data/a.pak: got 10 bytes, expected 5"; }, false},
      {"garbage after the stream", [](const Kind& k) { return k.pack("a two") + "garbage!"; },
       [](const Kind& k) { return "Data/a.pak: " + k.tail; }, false},
      // The transfer stops at the source's published size.
      {"a stream followed by zero bytes without end",
       [](const Kind& k) { return k.pack("a two") + std::string(8 << 20, '\0'); },
       [](const Kind&) { return "Data/a.pak: got "; }},
      {"a stream of the wrong size", [](const Kind& k) { return k.pack("a tw"); },
       [](const Kind&) { return "Data/a.pak: got 4 bytes, expected 5"; }},
      {"a corrupt frame",
       [](const Kind& k) {
         std::string s = k.pack("a two");
         s[0] ^= 0x55;
         return s;
       },
       [](const Kind& k) { return "Data/a.pak: " + k.corrupt; }},
      {"a stream cut short",
       [](const Kind& k) {
         std::string s = k.pack("a two");
         return s.substr(0, s.size() / 2);
       },
       [](const Kind& k) { return "Data/a.pak: " + k.truncated; }},
  };
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(k.type + ": " + c.name);
      Harness h;
      ASSERT_FALSE(h.Run(h.Publish("1", kV1), "").Err);
      auto v2 = h.Publish("2", kV2);
      h.OnlySource("2", "Data/a.pak", k.type, c.sized);
      h.site.server.Serve("/pub/2/files/Data/a.pak" + k.ext,
                          {.body = c.body(k), .contentType = "application/octet-stream"});
      RunResult r = h.Run(v2, "1");
      const std::string error = c.error(k);
      if (error.empty()) {
        ASSERT_FALSE(r.Err) << r.Err->Message();
        EXPECT_EQ(vxo::testing::ReadFile(h.root / "Data/a.pak"), "a two");
        continue;
      }
      ASSERT_TRUE(r.Err);
      EXPECT_NE(r.Err->Message().find(error), std::string::npos) << r.Err->Message();
      EXPECT_EQ(r.Reason, Reason::Corrupted);
      EXPECT_EQ(r.Version, "1");
      EXPECT_EQ(vxo::testing::ReadFile(h.root / "Data/a.pak"), "a one");
    }
  }
}

// A file published plain, as xz and as zstd is downloaded from the source of the kind
// preferred (zstd unless told otherwise), and only from it; a list of an older tool,
// without zstd copies, installs from xz as before.
TEST(SourceKinds, TheKindOfChoiceIsUsed) {
  struct Case {
    std::string name;
    bool zstd;  // zstd copies published
    Compression preferred;
    std::string used;  // the extension of the one source asked for
  };
  const Case cases[] = {
      {"zstd, xz and plain", true, Compression::Zstd, ".zst"},
      {"zstd, xz and plain; xz preferred", true, Compression::XZ, ".xz"},
      {"zstd, xz and plain; uncompressed preferred", true, Compression::None, ""},
      {"xz and plain", false, Compression::Zstd, ".xz"},
      {"xz and plain; uncompressed preferred", false, Compression::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.site.zstd = c.zstd;
    RunResult r = h.Run(h.Publish("1", kV1), "", c.preferred);
    ASSERT_FALSE(r.Err) << r.Err->Message();
    EXPECT_EQ(testing::ReadTree(h.root.path()), kV1);
    for (const std::string ext : {"", ".xz", ".zst"}) {
      EXPECT_EQ(h.site.server.Hits("/pub/1/files/Data/a.pak" + ext), ext == c.used ? 1 : 0) << "'" << ext << "'";
    }
    EXPECT_EQ(testing::Count(h.site.Log(), "downloaded a file path=Data/a.pak bytes=5 compressed=" +
                                               std::string(c.used.empty() ? "false" : "true")),
              1);
  }
}

}  // namespace
}  // namespace vxo::updater
